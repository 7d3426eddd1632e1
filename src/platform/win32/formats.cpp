#include "platform/win32/formats.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace {

std::string LocaleText(LCID locale, LCTYPE item) {
  wchar_t text[80] = {};
  GetLocaleInfoW(locale, item, text, 80);
  return Utf8FromWide(text);
}

// The pattern with each date separator outside quotes written as "/".
std::string WithSeparatorMark(const std::string& pattern, const std::string& separator) {
  std::string marked;
  bool quoted = false;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '\'') quoted = !quoted;
    if (!quoted && !separator.empty() && pattern.compare(i, separator.size(), separator) == 0) {
      marked += '/';
      i += separator.size();
    } else {
      marked += pattern[i++];
    }
  }
  return marked;
}

// The core's pattern in the system's own date picture: each separator mark as the separator, and
// text in double quotes, in single ones, as the system quotes ("''" being a single quote in them).
std::wstring SystemPicture(std::string_view pattern, std::string_view separator) {
  const auto quoted = [](std::string_view text) {
    std::string picture = "'";
    for (const char c : text) picture += c == '\'' ? std::string("''") : std::string(1, c);
    return picture + "'";
  };
  std::string picture;
  while (!pattern.empty()) {
    const char c = pattern.front();
    if (c == '/') {
      picture += quoted(separator);
      pattern.remove_prefix(1);
    } else if (c == '\'' || c == '"') {
      // The quoted text runs to the closing quote, or to the end where there is none.
      const auto close = pattern.find(c, 1);
      const bool closed = close != std::string_view::npos;
      picture += quoted(pattern.substr(1, closed ? close - 1 : std::string_view::npos));
      pattern.remove_prefix(closed ? close + 1 : pattern.size());
    } else {
      picture += c;
      pattern.remove_prefix(1);
    }
  }
  return WideFromUtf8(picture);
}

// The date as the system writes it for the locale, in the calendar its user chose
// (GetDateFormatEx): Thai users read the Buddhist year, a Japanese era's users its era.
std::string SystemDateText(const std::wstring& locale, std::string_view pattern,
                           std::string_view separator, const SystemTime& date) {
  const SYSTEMTIME native{date.Year, date.Month, date.DayOfWeek, date.Day, 0, 0, 0, 0};
  wchar_t text[128] = {};
  if (GetDateFormatEx(locale.empty() ? LOCALE_NAME_USER_DEFAULT : locale.c_str(), 0, &native,
                      SystemPicture(pattern, separator).c_str(), text, 128, nullptr) == 0) {
    return {};
  }
  return Utf8FromWide(text);
}

// The name of a locale given as an LCID; empty for the user's, which has a name of its own.
std::wstring LocaleName(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT) return {};
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0);
  return name;
}

}  // namespace

static_assert(kUsersLocale == LOCALE_USER_DEFAULT);

FormatSettings WindowsFormatSettings(unsigned long locale) {
  const auto text = [locale](LCTYPE item) { return LocaleText(locale, item); };
  FormatSettings settings;
  settings.DateSeparator = text(LOCALE_SDATE);
  settings.ShortDatePattern = WithSeparatorMark(text(LOCALE_SSHORTDATE), settings.DateSeparator);
  settings.SystemDateText = [name = LocaleName(locale)](std::string_view pattern,
                                                        std::string_view separator,
                                                        const SystemTime& date) {
    return SystemDateText(name, pattern, separator, date);
  };
  settings.TimeSeparator = settings.SecondsSeparator = text(LOCALE_STIME);
  settings.HourLeadingZero = text(LOCALE_ITLZERO) == "1";
  settings.TwelveHour = text(LOCALE_ITIME) == "0";
  settings.AmPmBeforeTime = text(LOCALE_ITIMEMARKPOSN) == "1";
  if (const std::string am = text(LOCALE_S1159); !am.empty()) settings.AmText = am;
  if (const std::string pm = text(LOCALE_S2359); !pm.empty()) settings.PmText = pm;
  // Windows numbers the days from Monday (1) to Sunday (7); the formats keep Sunday first.
  for (int day = 0; day < 7; ++day) {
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
