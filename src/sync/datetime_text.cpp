/*
 * Turns a TDateTime into the date and time texts a user reads. Both functions first split the
 * value with DateTimeToSystemTime, so a reading of 23:59:59.9996 shows as midnight of the next day
 * in both texts. DateText falls back to walking the pattern one run of equal characters at a time;
 * TimeText builds its text from the settings alone.
 */
#include "sync/datetime_text.h"

#include <string_view>

#include "sync/zero_pad.h"

namespace {

// The length of the run of c at the front of text.
std::size_t RunOf(char c, std::string_view text) {
  const auto end = text.find_first_not_of(c);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

std::string DateText(TDateTime value, const FormatSettings& formats) {
  const SystemTime fields = DateTimeToSystemTime(value);
  if (formats.SystemDateText) {
    std::string text =
        formats.SystemDateText(formats.ShortDatePattern, formats.DateSeparator, fields);
    // An empty result falls through to the pattern walk below.
    if (!text.empty()) return text;
  }
  std::string text;
  std::string_view pattern = formats.ShortDatePattern;
  while (!pattern.empty()) {
    const char c = pattern.front();
    const std::size_t run = RunOf(c, pattern);
    switch (c) {
      case 'd':
        // Only runs of 1 or 2 reach ZeroPad, so the narrowing cast loses nothing.
        text += run >= 4   ? formats.LongDayNames[fields.DayOfWeek]
                : run == 3 ? formats.ShortDayNames[fields.DayOfWeek]
                           : ZeroPad(fields.Day, static_cast<std::uint8_t>(run));
        break;
      case 'M':
        text += run >= 4   ? formats.LongMonthNames[fields.Month - 1]
                : run == 3 ? formats.ShortMonthNames[fields.Month - 1]
                           : ZeroPad(fields.Month, static_cast<std::uint8_t>(run));
        break;
      case 'y':
        // 2005 gives "05" for y or yy, "2005" for three or more.
        text += run >= 3 ? ZeroPad(fields.Year, 4) : ZeroPad(fields.Year % 100, 2);
        break;
      case '/':
        for (std::size_t i = 0; i < run; ++i) text += formats.DateSeparator;
        break;
      case '\'':
      case '"': {
        const auto close = pattern.find(c, 1);
        // For 'de' close is 3, so 2 characters are copied; without a closing quote the rest of the
        // pattern is literal.
        const auto quoted = pattern.substr(1, close == std::string_view::npos ? close : close - 1);
        text += quoted;
        pattern.remove_prefix(close == std::string_view::npos ? pattern.size() : close + 1);
        continue;
      }
      default:
        text.append(run, c);
        break;
    }
    pattern.remove_prefix(run);
  }
  return text;
}

std::string TimeText(TDateTime value, const FormatSettings& formats) {
  const SystemTime fields = DateTimeToSystemTime(value);
  unsigned hour = fields.Hour;
  if (formats.TwelveHour) {
    // 0 and 12 both become 12, 13 becomes 1.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = ZeroPad(static_cast<std::int32_t>(hour), formats.HourLeadingZero ? 2 : 1) +
                     formats.TimeSeparator + ZeroPad(fields.Minute, 2) + formats.SecondsSeparator +
                     ZeroPad(fields.Second, 2) + formats.TimeSuffix;
  if (formats.TwelveHour) {
    // Read from fields.Hour, as hour has lost its half of the day.
    const std::string& marker = fields.Hour < 12 ? formats.AmText : formats.PmText;
    text = formats.AmPmBeforeTime ? marker + " " + text : text + " " + marker;
  }
  return text;
}
