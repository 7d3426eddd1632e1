#include "platform/linux/langinfo_formats.h"

#include <string_view>
#include <vector>

namespace {

// One piece of a strftime format: a conversion, or the literal text between conversions.
struct Piece {
  char letter = 0;        // the conversion's letter; 0 for literal text
  bool unpadded = false;  // a "-" or "_" flag
  char modifier = 0;      // 'E' (the locale's era) or 'O' (its alternative digits), or 0
  std::string_view text;  // the literal text
};

std::vector<Piece> PiecesOf(std::string_view format) {
  constexpr std::string_view kFlags = "-_0^#";
  constexpr std::string_view kPercent = "%";
  std::vector<Piece> pieces;
  while (!format.empty()) {
    if (format.front() != '%' || format.size() == 1) {
      const std::size_t end = std::min(format.find('%', 1), format.size());
      pieces.push_back({.text = format.substr(0, end)});
      format.remove_prefix(end);
      continue;
    }
    format.remove_prefix(1);
    Piece piece;
    for (; !format.empty() && kFlags.find(format.front()) != std::string_view::npos;
         format.remove_prefix(1)) {
      if (format.front() == '-' || format.front() == '_') piece.unpadded = true;
    }
    while (!format.empty() && format.front() >= '0' && format.front() <= '9') {
      format.remove_prefix(1);  // a field width
    }
    if (!format.empty() && (format.front() == 'E' || format.front() == 'O')) {
      piece.modifier = format.front();
      format.remove_prefix(1);
    }
    if (format.empty()) break;
    piece.letter = format.front();
    format.remove_prefix(1);
    if (piece.letter == '%') piece = {.text = kPercent};
    pieces.push_back(piece);
  }
  return pieces;
}

// The format with the shorthands that stand for other conversions written out: %D, %F, %T, %R,
// and %r, which stands for the locale's 12-hour format, or, where the locale gives none, for
// "%I:%M:%S %p", as the C library's strftime takes it.
std::string Expanded(std::string_view format, std::string_view ampmFormat) {
  std::string expanded;
  while (!format.empty()) {
    const char c = format.front();
    format.remove_prefix(1);
    if (c != '%' || format.empty()) {
      expanded += c;
      continue;
    }
    switch (format.front()) {
      case 'D':
        expanded += "%m/%d/%y";
        break;
      case 'F':
        expanded += "%Y-%m-%d";
        break;
      case 'T':
        expanded += "%H:%M:%S";
        break;
      case 'R':
        expanded += "%H:%M";
        break;
      case 'r':
        expanded += ampmFormat.empty() ? "%I:%M:%S %p" : ampmFormat;
        break;
      default:
        expanded += c;
        expanded += format.front();
        break;
    }
    format.remove_prefix(1);
  }
  return expanded;
}

// The bytes of the UTF-8 character at the front of text.
std::size_t CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size());
}

// Quotes a literal character that the date pattern would otherwise read as a field or the
// separator.
void AppendLiteral(std::string& pattern, std::string_view character) {
  if (character == "d" || character == "M" || character == "y" || character == "/" ||
      character == "'") {
    pattern += '"';
    pattern += character;
    pattern += '"';
  } else if (character == "\"") {
    pattern += "'\"'";
  } else {
    pattern += character;
  }
}

void ReadDateFormat(const std::vector<Piece>& pieces, FormatSettings& settings) {
  std::string pattern;
  std::string_view separator;  // the first character of literal text
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.letter == 0) {
      for (std::string_view rest = piece.text; !rest.empty();) {
        const std::string_view character = rest.substr(0, CharacterLength(rest));
        rest.remove_prefix(character.size());
        if (separator.empty()) separator = character;
        if (character == separator) {
          pattern += '/';
        } else {
          AppendLiteral(pattern, character);
        }
      }
      continue;
    }
    switch (piece.letter) {
      case 'd':
        pattern += piece.unpadded ? "d" : "dd";
        break;
      case 'e':
        pattern += "d";
        break;
      case 'm':
        pattern += piece.unpadded ? "M" : "MM";
        break;
      case 'a':
        pattern += "ddd";
        break;
      case 'A':
        pattern += "dddd";
        break;
      case 'b':
      case 'h':
        pattern += "MMM";
        break;
      case 'B':
        pattern += "MMMM";
        break;
      case 'y':  // the year of an era (%Ey) is shown as the calendar's year
        pattern += piece.modifier == 'E' ? "yyyy" : "yy";
        break;
      case 'Y':
        pattern += "yyyy";
        break;
      case 'C':  // the century before a two-digit year, as Burmese writes it: the whole year
        if (i + 1 < pieces.size() && pieces[i + 1].letter == 'y') {
          pattern += "yyyy";
          ++i;
        }
        break;
      default:
        break;
    }
  }
  settings.ShortDatePattern = pattern;
  if (!separator.empty()) settings.DateSeparator = std::string(separator);
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

void ReadTimeFormat(const std::vector<Piece>& pieces, FormatSettings& settings) {
  enum class Field { kNone, kHour, kMinute, kSecond } last = Field::kNone;
  bool hourSeen = false;
  bool ampmSeen = false;
  std::string pending;  // literal text since the last conversion
  std::string afterHours, afterMinutes, afterSeconds;
  for (const Piece& piece : pieces) {
    if (piece.letter == 0) {
      pending += piece.text;
      continue;
    }
    switch (piece.letter) {
      case 'H':
      case 'I':
      case 'k':
      case 'l':
        hourSeen = true;
        settings.TwelveHour = piece.letter == 'I' || piece.letter == 'l';
        settings.HourLeadingZero = (piece.letter == 'H' || piece.letter == 'I') && !piece.unpadded;
        last = Field::kHour;
        break;
      case 'M':
        if (last == Field::kHour) afterHours = pending;
        last = Field::kMinute;
        break;
      case 'S':
        if (last == Field::kMinute) afterMinutes = pending;
        last = Field::kSecond;
        break;
      case 'p':
      case 'P':
        ampmSeen = true;
        settings.AmPmBeforeTime = !hourSeen;
        [[fallthrough]];
      default:  // the AM/PM text has a place of its own; other fields (the zone) are left out
        if (last == Field::kSecond) afterSeconds = pending;
        last = Field::kNone;
        break;
    }
    pending.clear();
  }
  if (last == Field::kSecond) afterSeconds = pending;
  if (!afterHours.empty()) settings.TimeSeparator = afterHours;
  settings.SecondsSeparator = afterMinutes.empty() ? settings.TimeSeparator : afterMinutes;
  settings.TimeSuffix = WithoutTrailingBlanks(afterSeconds);
  if (!ampmSeen) settings.AmPmBeforeTime = false;
}

}  // namespace

FormatSettings FormatsFromLanginfo(const LanginfoTexts& texts) {
  FormatSettings settings;
  ReadDateFormat(PiecesOf(Expanded(texts.dateFormat, {})), settings);
  const std::string timeFormat = Expanded(texts.timeFormat, texts.timeFormatAmPm);
  ReadTimeFormat(PiecesOf(timeFormat), settings);
  if (!texts.am.empty()) settings.AmText = texts.am;
  if (!texts.pm.empty()) settings.PmText = texts.pm;
  const auto take = [](auto& into, const auto& from) {
    for (std::size_t i = 0; i < into.size(); ++i) {
      if (!from[i].empty()) into[i] = from[i];
    }
  };
  take(settings.ShortDayNames, texts.shortDayNames);
  take(settings.LongDayNames, texts.longDayNames);
  take(settings.ShortMonthNames, texts.shortMonthNames);
  take(settings.LongMonthNames, texts.longMonthNames);
  return settings;
}
