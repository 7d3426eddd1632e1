/*
 * Translates a locale's strftime formats into the program's own date pattern and time settings.
 * The date reader builds a pattern in which "/" stands for the separator stored beside it; the
 * time reader builds none and picks out single features, such as the 12-hour clock or the place of
 * the am/pm text. Both consume the format from the front and share TakeConversion. Separators and
 * am/pm texts that the locale does not supply keep the defaults of FormatSettings.
 */
#include "platform/posix/langinfo_formats.h"

#include <optional>

namespace {

// One conversion of a strftime format: its letter, and whether a flag asked for no padding.
struct Conversion {
  char letter = 0;
  bool unpadded = false;
};

// Reads a conversion at the front of format (just after its "%"), skipping flags and the E/O
// modifiers.
Conversion TakeConversion(std::string_view& format) {
  // The letter stays 0 when the format ends after "%" or its flags; the callers' switches then
  // take their default branch.
  Conversion conversion;
  while (!format.empty() &&
         (format.front() == '-' || format.front() == '_' || format.front() == '0' ||
          format.front() == '^' || format.front() == '#' || format.front() == 'E' ||
          format.front() == 'O')) {
    // "_" pads with blanks, so it too means no leading zero.
    if (format.front() == '-' || format.front() == '_') conversion.unpadded = true;
    format.remove_prefix(1);
  }
  if (!format.empty()) {
    conversion.letter = format.front();
    format.remove_prefix(1);
  }
  return conversion;
}

// Quotes a literal character that the date pattern would otherwise read as a letter or a
// separator.
void AppendLiteral(std::string& pattern, char c) {
  if (c == 'd' || c == 'M' || c == 'y' || c == '/' || c == '\'') {
    pattern += '"';
    pattern += c;
    pattern += '"';
  } else if (c == '"') {
    // A double quote cannot stand inside double quotes, so this one goes between single quotes.
    pattern += "'\"'";
  } else {
    pattern += c;
  }
}

// The first literal character becomes the separator, and each repeat of it is written as "/";
// other literals stay themselves. "%d.%m.%Y" gives dd/MM/yyyy with ".", while "%d.%m/%Y" gives
// dd/MM"/"yyyy, its real slash quoted to keep it apart from the separator.
void ReadDateFormat(std::string_view format, FormatSettings& settings) {
  std::string pattern;
  std::optional<char> separator;
  while (!format.empty()) {
    const char c = format.front();
    format.remove_prefix(1);
    if (c != '%') {
      if (!separator) separator = c;
      if (c == *separator) {
        pattern += '/';
      } else {
        AppendLiteral(pattern, c);
      }
      continue;
    }
    const Conversion conversion = TakeConversion(format);
    switch (conversion.letter) {
      case 'd':
        pattern += conversion.unpadded ? "d" : "dd";
        break;
      case 'e':
        pattern += "d";
        break;
      case 'm':
        pattern += conversion.unpadded ? "M" : "MM";
        break;
      case 'y':
        pattern += "yy";
        break;
      case 'Y':
        pattern += "yyyy";
        break;
      case 'D':
        // The shorthand counts as the whole format: the inner call fills in the settings, and the
        // pattern begun here is dropped.
        ReadDateFormat("%m/%d/%y", settings);
        return;
      case 'F':
        ReadDateFormat("%Y-%m-%d", settings);
        return;
      case '%':
        AppendLiteral(pattern, '%');
        break;
      default:
        break;  // names of days and months have no place in a short date
    }
  }
  settings.ShortDatePattern = pattern;
  if (separator) settings.DateSeparator = std::string(1, *separator);
}

// Spells out the shorthands so that ReadTimeFormat meets the hour and the separator as such.
// Inserted text is not scanned again, so an ampmFormat containing "%r" cannot cause a loop.
std::string ExpandTimeShorthands(std::string_view format, std::string_view ampmFormat) {
  std::string expanded;
  while (!format.empty()) {
    const char c = format.front();
    format.remove_prefix(1);
    if (c != '%' || format.empty()) {
      expanded += c;
      continue;
    }
    switch (format.front()) {
      case 'T':
        expanded += "%H:%M:%S";
        break;
      case 'R':
        expanded += "%H:%M";
        break;
      case 'r':
        expanded += ampmFormat;
        break;
      default:
        // Copies both characters at once, so in "%%T" the second "%" is not taken for the start of
        // "%T".
        expanded += c;
        expanded += format.front();
        break;
    }
    format.remove_prefix(1);
  }
  return expanded;
}

// The separator is whatever stands between the hour and the next conversion other than am/pm:
// "%H:%M:%S" gives ":". With "%p %I:%M" the blank comes before the hour and is not counted, and
// the am/pm text is placed before the time.
void ReadTimeFormat(std::string_view format, FormatSettings& settings) {
  bool hourSeen = false;
  bool ampmSeen = false;
  bool separatorTaken = false;
  std::string separator;
  while (!format.empty()) {
    const char c = format.front();
    format.remove_prefix(1);
    if (c != '%') {
      if (hourSeen && !separatorTaken) separator += c;
      continue;
    }
    const Conversion conversion = TakeConversion(format);
    switch (conversion.letter) {
      case 'H':
      case 'I':
        hourSeen = true;
        settings.TwelveHour = conversion.letter == 'I';
        settings.HourLeadingZero = !conversion.unpadded;
        break;
      case 'k':
      case 'l':
        hourSeen = true;
        settings.TwelveHour = conversion.letter == 'l';
        settings.HourLeadingZero = false;
        break;
      case 'p':
      case 'P':
        ampmSeen = true;
        settings.AmPmBeforeTime = !hourSeen;
        break;
      default:
        // Ends the separator, so literals after the minutes, such as the blank before a closing
        // "%p", are not added to it.
        if (hourSeen) separatorTaken = true;
        break;
    }
  }
  if (!separator.empty()) settings.TimeSeparator = separator;
  if (!ampmSeen) settings.AmPmBeforeTime = false;
}

}  // namespace

FormatSettings FormatsFromLanginfo(const LanginfoTexts& texts) {
  FormatSettings settings;
  ReadDateFormat(texts.dateFormat, settings);
  // The expanded string is a temporary that lives until this call ends; ReadTimeFormat keeps no
  // view of it.
  ReadTimeFormat(ExpandTimeShorthands(texts.timeFormat, texts.timeFormatAmPm), settings);
  if (!texts.am.empty()) settings.AmText = std::string(texts.am);
  if (!texts.pm.empty()) settings.PmText = std::string(texts.pm);
  return settings;
}
