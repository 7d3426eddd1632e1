#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/linux/clock.h"
#include "platform/linux/clock_right.h"
#include "platform/linux/english_error.h"
#include "platform/linux/timedated.h"

namespace {

using namespace std::chrono;

void SayNotSet(const std::string& reason) {
  std::fprintf(stderr, "chronavo: the clock was not set: %s\n", reason.c_str());
}

// The moment that local fields name in the offset they are in; nothing, and why on standard
// error, for fields that name no time of a calendar day. A second of 60 is a leap second, as a
// zone that counts them ("right/...") reads it: the moment the next second begins, since the
// clock's count of seconds has none of its own for it.
std::optional<sys_time<nanoseconds>> MomentOf(const LocalTime& time, const char* which) {
  const SystemTime& f = time.fields;
  const year_month_day date{year{f.Year}, month{f.Month}, day{f.Day}};
  if (!date.ok() || f.Hour > 23 || f.Minute > 59 || f.Second > 60 || f.Milliseconds > 999 ||
      time.nanoseconds < 0 || time.nanoseconds > 999'999) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", f.Year, f.Month, f.Day,
                  f.Hour, f.Minute, f.Second, f.Milliseconds);
    SayNotSet(std::string(which) + ", " + text + ", names no time of a calendar day");
    return std::nullopt;
  }
  return sys_time<nanoseconds>{nanoseconds{UnixNanosecondsOf(time)}};
}

class PosixClock final : public LocalClock {
 public:
  PosixClock() { tzset(); }

  LocalTime GetLocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime reading;
    reading.fields = {.Year = static_cast<std::uint16_t>(local.tm_year + 1900),
                      .Month = static_cast<std::uint16_t>(local.tm_mon + 1),
                      .DayOfWeek = static_cast<std::uint16_t>(local.tm_wday),
                      .Day = static_cast<std::uint16_t>(local.tm_mday),
                      .Hour = static_cast<std::uint16_t>(local.tm_hour),
                      .Minute = static_cast<std::uint16_t>(local.tm_min),
                      .Second = static_cast<std::uint16_t>(local.tm_sec),
                      .Milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000)};
    reading.utcOffset = static_cast<std::int32_t>(local.tm_gmtoff);
    reading.nanoseconds = static_cast<std::int32_t>(now.tv_nsec % 1000000);
    return reading;
  }

  std::int64_t UnixNanoseconds() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  }

  // The fields go back to UTC with the offset they came with, never by asking the C library to
  // resolve them (mktime): in the hour repeated at the end of daylight time that is ambiguous and
  // can put the clock an hour off.
  //
  // Where the process may not set the clock itself, it asks the desktop's time service, and polkit
  // decides; a refusal is told on standard error, since the window only says that it failed.
  bool SetLocalTime(const LocalTime& target, const LocalTime& reading) override {
    const auto to = MomentOf(target, "the time to set");
    if (!to) return false;
    const auto from = MomentOf(reading, "the clock's reading");
    if (!from) return false;
    const auto whole = floor<seconds>(*to);
    const timespec utc{static_cast<time_t>(whole.time_since_epoch().count()),
                       static_cast<long>((*to - whole).count())};
    int error = 0;
    {
      const ClockRightRaised right;
      if (clock_settime(CLOCK_REALTIME, &utc) != 0) error = errno;
    }
    if (error == 0) return true;
    if (error != EPERM) {
      // EINVAL: a time the kernel does not take, one before 1970 for instance.
      SayNotSet("the system refused the time: " + EnglishErrorText(error));
      return false;
    }
    const auto refusal = SetTimeThroughTimedated(duration_cast<microseconds>(*to - *from));
    if (refusal) SayNotSet(*refusal);
    return !refusal;
  }
};

}  // namespace

LocalClock& PosixLocalClock() {
  static PosixClock clock;
  return clock;
}
