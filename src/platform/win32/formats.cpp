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

}  // namespace

static_assert(kUsersLocale == LOCALE_USER_DEFAULT);

FormatSettings WindowsFormatSettings(unsigned long locale) {
  const auto text = [locale](LCTYPE item) { return LocaleText(locale, item); };
  FormatSettings settings;
  settings.DateSeparator = text(LOCALE_SDATE);
  settings.ShortDatePattern = WithSeparatorMark(text(LOCALE_SSHORTDATE), settings.DateSeparator);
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
