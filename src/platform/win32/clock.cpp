#include "platform/win32/clock.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace {

SystemTime FromNative(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

SYSTEMTIME ToNative(const SystemTime& t) {
  return {t.Year, t.Month, t.DayOfWeek, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds};
}

// 100-nanosecond units of FILETIME.
constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;
// 1601-01-01, where FILETIME begins, to 1970-01-01.
constexpr std::int64_t kFileTimeToUnixSeconds = 11'644'473'600;

std::int64_t UnitsOf(const FILETIME& file) {
  return static_cast<std::int64_t>((std::uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime);
}

FILETIME FileTimeOf(std::int64_t units) {
  const auto bits = static_cast<std::uint64_t>(units);
  return {static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

std::int64_t FileTimeUnitsOf(const SYSTEMTIME& t) {
  FILETIME file{};
  SystemTimeToFileTime(&t, &file);
  return UnitsOf(file);
}

// The local time of a UTC time by the zone's rule for that date, and the offset it has there.
bool LocalTimeOf(const SYSTEMTIME& utc, SYSTEMTIME& local, std::int32_t& offset) {
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
  offset = static_cast<std::int32_t>((FileTimeUnitsOf(local) - FileTimeUnitsOf(utc)) /
                                     kFileTimeUnitsPerSecond);
  return true;
}

using GetSystemTimeFn = void(WINAPI*)(LPFILETIME);

// The clock to the tenth of a microsecond where the system has it (Windows 8 on); before, to the
// timer's tick.
GetSystemTimeFn FindPreciseSystemTime() {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const FARPROC precise =
      kernel32 != nullptr ? GetProcAddress(kernel32, "GetSystemTimePreciseAsFileTime") : nullptr;
  return precise != nullptr ? reinterpret_cast<GetSystemTimeFn>(reinterpret_cast<void*>(precise))
                            : &GetSystemTimeAsFileTime;
}

// FILETIME units in a millisecond.
constexpr std::int64_t kUnitsPerMillisecond = 10'000;

class WindowsClock final : public LocalClock {
 public:
  LocalTime GetLocalTime() override {
    FILETIME now{};
    systemTime_(&now);
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&now, &utc);
    const auto nanoseconds = static_cast<std::int32_t>(UnitsOf(now) % kUnitsPerMillisecond * 100);
    SYSTEMTIME local{};
    std::int32_t offset = 0;
    // Without a zone to convert with, the reading stays in UTC, which it still truly is.
    if (!LocalTimeOf(utc, local, offset)) return {FromNative(utc), 0, nanoseconds};
    return {FromNative(local), offset, nanoseconds};
  }
  std::int64_t UnixNanoseconds() override {
    FILETIME now{};
    systemTime_(&now);
    return (UnitsOf(now) - kFileTimeToUnixSeconds * kFileTimeUnitsPerSecond) * 100;
  }
  // Set as UTC: SetLocalTime would convert the fields with the daylight setting of the clock's
  // present moment, not of the target's, and be an hour off across a change of summer time. The
  // reading is not needed: the set is absolute and follows at once. The system takes whole
  // milliseconds: the target's nearest.
  bool SetLocalTime(const LocalTime& target, const LocalTime& /*reading*/) override {
    const SYSTEMTIME local = ToNative(target.fields);
    FILETIME file{};
    if (!SystemTimeToFileTime(&local, &file)) return false;
    file = FileTimeOf(UnitsOf(file) - std::int64_t{target.utcOffset} * kFileTimeUnitsPerSecond +
                      target.nanoseconds / 100 + kUnitsPerMillisecond / 2);
    SYSTEMTIME utc{};
    return FileTimeToSystemTime(&file, &utc) && SetSystemTime(&utc) != 0;
  }

 private:
  const GetSystemTimeFn systemTime_ = FindPreciseSystemTime();
};

class WindowsZone final : public ZoneInformation {
 public:
  std::optional<std::int32_t> OffsetAt(UnixSeconds moment) override {
    const FILETIME file = FileTimeOf((moment + kFileTimeToUnixSeconds) * kFileTimeUnitsPerSecond);
    SYSTEMTIME utc{}, local{};
    std::int32_t offset = 0;
    if (!FileTimeToSystemTime(&file, &utc) || !LocalTimeOf(utc, local, offset)) {
      lastError_ = GetLastError();
      return std::nullopt;
    }
    return offset;
  }
  std::string LastErrorMessage() override { return SystemMessage(lastError_); }

 private:
  DWORD lastError_ = 0;
};

class WindowsCounter final : public TickCounter {
 public:
  std::uint32_t GetTickCount() override { return ::GetTickCount(); }
};

class PerformanceCounter final : public MonotonicClock {
 public:
  PerformanceCounter() { QueryPerformanceFrequency(&frequency_); }
  std::int64_t Nanoseconds() override {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    // In two parts, so that the product cannot overflow.
    const std::int64_t perSecond = frequency_.QuadPart;
    return count.QuadPart / perSecond * 1'000'000'000 +
           count.QuadPart % perSecond * 1'000'000'000 / perSecond;
  }

 private:
  LARGE_INTEGER frequency_{};
};

}  // namespace

LocalClock& WindowsLocalClock() {
  static WindowsClock clock;
  return clock;
}

ZoneInformation& WindowsZoneInformation() {
  static WindowsZone zone;
  return zone;
}

TickCounter& WindowsTickCounter() {
  static WindowsCounter counter;
  return counter;
}

MonotonicClock& WindowsMonotonicClock() {
  static PerformanceCounter counter;
  return counter;
}
