#pragma once

#include <array>
#include <string>

#include "base/formats.h"

// What the C library's LC_TIME locale says, as strftime formats and texts, in UTF-8.
struct LanginfoTexts {
  std::string dateFormat;      // D_FMT, for instance "%d.%m.%Y"
  std::string timeFormat;      // T_FMT, for instance "%T" or "%r"
  std::string timeFormatAmPm;  // T_FMT_AMPM, what "%r" stands for
  std::string am;              // AM_STR, may be empty
  std::string pm;              // PM_STR
  // ABDAY_1.., DAY_1.. (Sunday first), ABMON_1.., MON_1..
  std::array<std::string, 7> shortDayNames = {}, longDayNames = {};
  std::array<std::string, 12> shortMonthNames = {}, longMonthNames = {};
};

// The date pattern keeps every field of D_FMT in its place: numbers, names of days and months (as
// ddd, dddd, MMM, MMMM with the locale's names), the text between them. A year of an era (%Ey, as
// in Thai) is shown as the calendar's year, and alternative digits (%O) as plain ones. The time
// keeps the hour's kind (12 or 24, padded or not), the AM/PM text's place and the texts after the
// hours, the minutes and the seconds; text before the hour and fields other than these (the
// zone's name) are left out.
FormatSettings FormatsFromLanginfo(const LanginfoTexts& texts);
