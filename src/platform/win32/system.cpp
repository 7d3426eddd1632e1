/*
 * Gives the program its local clock, time zone, tick counter, locale formats and arguments through
 * Windows calls, behind interfaces that keep Windows' types from the callers. The clock, zone and
 * counter hold no state; each is made at its accessor's first call and handed out by reference
 * from then on. Locale texts are read item by item as UTF-16 and turned to UTF-8 for the format
 * settings.
 */
#include "platform/win32/system.h"

#include <windows.h>

#include "platform/system/command_line.h"
#include "platform/win32/text.h"

namespace {

// Filled by position, with the day of the week ahead of the day of the month: a change in the
// order of SystemTime's fields must be followed here and in ToNative.
SystemTime FromNative(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

SYSTEMTIME ToNative(const SystemTime& t) {
  return {t.Year, t.Month, t.DayOfWeek, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds};
}

class WindowsClock final : public LocalClock {
 public:
  SystemTime GetLocalTime() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return FromNative(now);
  }
  bool SetLocalTime(const SystemTime& fields) override {
    const SYSTEMTIME target = ToNative(fields);
    return ::SetLocalTime(&target) != 0;
  }
};

class WindowsZone final : public ZoneInformation {
 public:
  // Returns Windows' own code, TIME_ZONE_ID_INVALID on failure; LastErrorMessage must then be
  // called before another Windows call replaces the thread's last error.
  std::uint32_t GetTimeZoneInformation(TimeZoneInformation& info) override {
    TIME_ZONE_INFORMATION native{};
    const DWORD result = ::GetTimeZoneInformation(&native);
    info = {static_cast<std::int32_t>(native.Bias), static_cast<std::int32_t>(native.StandardBias),
            static_cast<std::int32_t>(native.DaylightBias)};
    return result;
  }
  std::string LastErrorMessage() override { return SystemMessage(GetLastError()); }
};

class WindowsCounter final : public TickCounter {
 public:
  // Wraps to 0 after about 49.7 days, so a span needs the unsigned difference of two readings.
  std::uint32_t GetTickCount() override { return ::GetTickCount(); }
};

std::string LocaleText(LCID locale, LCTYPE item) {
  wchar_t text[80] = {};
  GetLocaleInfoW(locale, item, text, 80);
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // length counts the terminating zero: "é" gives 3, for a string of 2 bytes.
  std::string utf8(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The pattern with each date separator outside quotes written as "/".
std::string WithSeparatorMark(const std::string& pattern, const std::string& separator) {
  std::string marked;
  bool quoted = false;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '\'') quoted = !quoted;
    // "dd.MM.yyyy" with "." becomes "dd/MM/yyyy". An empty separator would match everywhere
    // without moving i, and the loop would not end.
    if (!quoted && !separator.empty() && pattern.compare(i, separator.size(), separator) == 0) {
      marked += '/';
      i += separator.size();
    } else {
      marked += pattern[i++];
    }
  }
  return marked;
}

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

static_assert(kUsersLocale == LOCALE_USER_DEFAULT);

FormatSettings WindowsFormatSettings(unsigned long locale) {
  const auto text = [locale](LCTYPE item) { return LocaleText(locale, item); };
  FormatSettings settings;
  settings.DateSeparator = text(LOCALE_SDATE);
  settings.ShortDatePattern = WithSeparatorMark(text(LOCALE_SSHORTDATE), settings.DateSeparator);
  settings.TimeSeparator = text(LOCALE_STIME);
  settings.HourLeadingZero = text(LOCALE_ITLZERO) == "1";
  settings.TwelveHour = text(LOCALE_ITIME) == "0";
  settings.AmPmBeforeTime = text(LOCALE_ITIMEMARKPOSN) == "1";
  // A locale without these texts leaves the settings' defaults in place.
  if (const std::string am = text(LOCALE_S1159); !am.empty()) settings.AmText = am;
  if (const std::string pm = text(LOCALE_S2359); !pm.empty()) settings.PmText = pm;
  // Windows numbers the days from Monday (1) to Sunday (7); the formats keep Sunday first.
  for (int day = 0; day < 7; ++day) {
    // Sunday, 0 here, gives 6 and so the seventh name; Monday, 1, gives 0, the first.
    const int windowsDay = (day + 6) % 7;
    settings.ShortDayNames[day] = text(LOCALE_SABBREVDAYNAME1 + windowsDay);
    settings.LongDayNames[day] = text(LOCALE_SDAYNAME1 + windowsDay);
  }
  for (int month = 0; month < 12; ++month) {
    settings.ShortMonthNames[month] = text(LOCALE_SABBREVMONTHNAME1 + month);
    settings.LongMonthNames[month] = text(LOCALE_SMONTHNAME1 + month);
  }
  return settings;
}

std::vector<std::string> WindowsParams() {
  std::vector<std::string> parts = SplitCommandLine(GetCommandLineA());
  // The first part is the program's path.
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}
