/*
 * Checks the conversion between calendar fields and a double that counts days from 30 December
 * 1899, with the time as the fraction of a day, and the date and time texts made from such
 * doubles. The first tests take each direction alone, then both in a round trip. The text tests
 * build their doubles with SystemTimeToDateTime and hand them to DateText and TimeText together
 * with a FormatSettings, so an error in that conversion shows up in them as well. Small functions
 * supply the regional settings, some by changing a copy of another's result.
 */
#include "sync/datetime.h"

#include <gtest/gtest.h>

#include "sync/datetime_text.h"

namespace {

// Clock readings and the doubles they make: whole days, plus the milliseconds of the day over
// 86400000 rounded to double, the sum rounded to double.
TEST(DateTime, ClockReadingsGiveTheseDoubles) {
  // In the first row 12:00:05 is 43205000 ms, and 43205000 / 86400000 gives the .50005787 after
  // day 38061. No row sets DayOfWeek, though most of these days are not Sundays: the value must
  // come from the date alone.
  struct {
    SystemTime reading;
    double value;
  } const cases[] = {
      {SystemTime{.Year = 2004, .Month = 3, .Day = 15, .Hour = 12, .Second = 5}, 38061.50005787037},
      {SystemTime{
           .Year = 2004, .Month = 3, .Day = 15, .Hour = 12, .Second = 4, .Milliseconds = 600},
       38061.50005324074},
      {SystemTime{.Year = 2004, .Month = 3, .Day = 15, .Hour = 12, .Second = 6},
       38061.500069444446},
      {SystemTime{.Year = 2004, .Month = 3, .Day = 15, .Hour = 11, .Second = 5},
       38061.458391203705},
      {SystemTime{.Year = 2004,
                  .Month = 3,
                  .Day = 15,
                  .Hour = 10,
                  .Minute = 59,
                  .Second = 59,
                  .Milliseconds = 500},
       38061.458327546294},
      {SystemTime{.Year = 2003, .Month = 2, .Day = 9, .Hour = 9, .Minute = 57, .Milliseconds = 500},
       37661.41458912037},
      {SystemTime{.Year = 1899, .Month = 12, .Day = 30}, 0.0},
      {SystemTime{.Year = 1900, .Month = 1, .Day = 1}, 2.0},
      {SystemTime{.Year = 2004, .Month = 3, .Day = 15, .Hour = 12}, 38061.5},
  };
  for (const auto& c : cases) {
    // The comparison is exact, with no tolerance. A formula that is equal on paper but rounds in
    // other places, such as adding the fractions for hours, minutes and seconds one by one, can
    // miss by the last bit and fail.
    EXPECT_EQ(SystemTimeToDateTime(c.reading), c.value) << c.value;
  }
}

TEST(DateTime, CalendarFieldsAreRoundedToTheMillisecond) {
  struct {
    double value;
    // DayOfWeek counts from Sunday as 0, so Monday is 1 and Friday 5. It is part of the expected
    // result and has to be right for the date.
    SystemTime fields;
  } const cases[] = {
      // 2024-03-15 13:00:05 local time as the client computes it: a Friday.
      {45366.5417245370,
       SystemTime{.Year = 2024, .Month = 3, .DayOfWeek = 5, .Day = 15, .Hour = 13, .Second = 5}},
      {38061.50005324074, SystemTime{.Year = 2004,
                                     .Month = 3,
                                     .DayOfWeek = 1,
                                     .Day = 15,
                                     .Hour = 12,
                                     .Second = 4,
                                     .Milliseconds = 600}},
      // Half a millisecond before midnight rounds into the next day.
      {38061.0 - 0.0000000057, SystemTime{.Year = 2004, .Month = 3, .DayOfWeek = 1, .Day = 15}},
      {2.0, SystemTime{.Year = 1900, .Month = 1, .DayOfWeek = 1, .Day = 1}},
      {50814.75, SystemTime{.Year = 2039, .Month = 2, .Day = 13, .Hour = 18}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToSystemTime(c.value), c.fields) << c.value;
  }
}

TEST(DateTime, ReadingsSurviveTheRoundTrip) {
  // Each reading needs its true DayOfWeek: the double doesn't carry it, so the way back works it
  // out from the day. The leap day's last millisecond must not carry into March.
  const SystemTime readings[] = {
      {.Year = 2004,
       .Month = 3,
       .DayOfWeek = 1,
       .Day = 15,
       .Hour = 12,
       .Second = 4,
       .Milliseconds = 600},
      {.Year = 2024,
       .Month = 2,
       .DayOfWeek = 4,
       .Day = 29,
       .Hour = 23,
       .Minute = 59,
       .Second = 59,
       .Milliseconds = 999},
      {.Year = 2036,
       .Month = 2,
       .DayOfWeek = 4,
       .Day = 7,
       .Hour = 6,
       .Minute = 28,
       .Second = 16,
       .Milliseconds = 1},
      {.Year = 1968, .Month = 1, .DayOfWeek = 6, .Day = 20, .Hour = 3, .Minute = 14, .Second = 8},
  };
  for (const SystemTime& reading : readings) {
    // Neighbouring doubles of this size lie less than a microsecond apart, so rounding to the
    // millisecond recovers the reading exactly.
    EXPECT_EQ(DateTimeToSystemTime(SystemTimeToDateTime(reading)), reading);
  }
}

FormatSettings German() {
  FormatSettings f;
  // The slash is a placeholder for DateSeparator, not a character to print: with "." the pattern
  // gives 05.03.2004.
  f.ShortDatePattern = "dd/MM/yyyy";
  f.DateSeparator = ".";
  f.TimeSeparator = ":";
  f.HourLeadingZero = true;
  return f;
}

FormatSettings UsEnglish() {
  FormatSettings f;
  f.ShortDatePattern = "M/d/yyyy";
  f.DateSeparator = "/";
  f.TimeSeparator = ":";
  // Without the leading zero nine o'clock reads 9:07:04, where the German settings give 09:07:04.
  f.HourLeadingZero = false;
  f.TwelveHour = true;
  f.AmText = "AM";
  f.PmText = "PM";
  return f;
}

FormatSettings AmPmFirst() {
  // TwelveHour stays on from UsEnglish, so a change there reaches these settings too.
  FormatSettings f = UsEnglish();
  f.ShortDatePattern = "yyyy/MM/dd";
  f.DateSeparator = "-";
  f.HourLeadingZero = true;
  f.AmPmBeforeTime = true;
  f.AmText = "am";
  f.PmText = "pm";
  return f;
}

// A sign after each field, as Japanese writes the time, and with the AM/PM text first.
FormatSettings Japanese() {
  FormatSettings f;
  // The slash becomes 年 through DateSeparator, while 月 and 日 are copied from the pattern as they
  // stand.
  f.ShortDatePattern = "yyyy/MM月dd日";
  f.DateSeparator = "年";
  f.TimeSeparator = "時";
  // Once this is set, TimeSeparator stands only between hour and minute. The settings above leave
  // it alone and get ":" in both places.
  f.SecondsSeparator = "分";
  f.TimeSuffix = "秒";
  return f;
}

FormatSettings JapaneseTwelveHour() {
  FormatSettings f = Japanese();
  f.TwelveHour = true;
  f.AmPmBeforeTime = true;
  f.AmText = "午前";
  f.PmText = "午後";
  return f;
}

TEST(DateTimeText, FollowsTheRegionalFormats) {
  const double morning = SystemTimeToDateTime(SystemTime{.Year = 2004,
                                                         .Month = 3,
                                                         .Day = 5,
                                                         .Hour = 9,
                                                         .Minute = 7,
                                                         .Second = 4,
                                                         .Milliseconds = 600});
  const double afternoon = SystemTimeToDateTime(
      SystemTime{.Year = 2004, .Month = 11, .Day = 25, .Hour = 13, .Second = 5});
  // Half past midnight must read 12:30:00 AM and noon 12:00:00 PM: on the twelve-hour clock hour 0
  // is written as 12, and 12 itself already counts as PM.
  const double midnight =
      SystemTimeToDateTime(SystemTime{.Year = 2004, .Month = 11, .Day = 25, .Minute = 30});
  const double noon =
      SystemTimeToDateTime(SystemTime{.Year = 2004, .Month = 11, .Day = 25, .Hour = 12});
  struct {
    const char* name;
    FormatSettings formats;
    double value;
    const char* date;
    const char* time;
  } const cases[] = {
      {"de morning", German(), morning, "05.03.2004", "09:07:04"},
      {"de afternoon", German(), afternoon, "25.11.2004", "13:00:05"},
      {"us morning", UsEnglish(), morning, "3/5/2004", "9:07:04 AM"},
      {"us afternoon", UsEnglish(), afternoon, "11/25/2004", "1:00:05 PM"},
      {"us midnight", UsEnglish(), midnight, "11/25/2004", "12:30:00 AM"},
      {"us noon", UsEnglish(), noon, "11/25/2004", "12:00:00 PM"},
      {"am/pm first", AmPmFirst(), afternoon, "2004-11-25", "pm 01:00:05"},
      {"ja morning", Japanese(), morning, "2004年03月05日", "09時07分04秒"},
      {"ja afternoon, 12 h", JapaneseTwelveHour(), afternoon, "2004年11月25日",
       "午後 01時00分05秒"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateText(c.value, c.formats), c.date) << c.name;
    EXPECT_EQ(TimeText(c.value, c.formats), c.time) << c.name;
  }
}

// One and two y both give the two-digit year. Text in single or double quotes is copied without
// its quotes, so the quoted d in dd'd' stays a letter.
TEST(DateTimeText, PatternLettersAndLiterals) {
  FormatSettings f = German();
  const double value = SystemTimeToDateTime(SystemTime{.Year = 2004, .Month = 3, .Day = 5});
  struct {
    const char* pattern;
    const char* text;
  } const cases[] = {
      {"d/M/yy", "5.3.04"},   {"yyyy/MM/dd", "2004.03.05"}, {"dd'd'/MM", "05d.03"},
      {"\"y\"yyyy", "y2004"}, {"y/M/d", "04.3.5"},
  };
  for (const auto& c : cases) {
    f.ShortDatePattern = c.pattern;
    EXPECT_EQ(DateText(value, f), c.text) << c.pattern;
  }
}

// Names of days and months come from the formats, as the user's locale gives them.
TEST(DateTimeText, DayAndMonthNames) {
  FormatSettings german = German();
  // Day names start with Sunday and month names with January, so a list that began with Monday
  // would name every day wrongly.
  german.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  german.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                         "Donnerstag", "Freitag", "Samstag"};
  // The escapes spell ä in UTF-8. A hex escape runs on through every hex digit that follows; the r
  // ends it here, but a letter from a to f would be swallowed.
  german.ShortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                            "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
  german.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                           "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
  const FormatSettings english;  // the names' defaults
  // No DayOfWeek is given, so the names printed must follow from the date in the double.
  const double friday = SystemTimeToDateTime(SystemTime{.Year = 2024, .Month = 3, .Day = 15});
  const double sunday = SystemTimeToDateTime(SystemTime{.Year = 2004, .Month = 12, .Day = 5});
  struct {
    double value;
    const FormatSettings& formats;
    const char* pattern;
    const char* text;
  } const cases[] = {
      {friday, german, "dd-MMM-yy", "15-M\xC3\xA4r-24"},
      {friday, english, "dd-MMM-yy", "15-Mar-24"},
      {friday, german, "dddd, d. MMMM yyyy", "Freitag, 15. M\xC3\xA4rz 2024"},
      {friday, english, "ddd MMMM d", "Fri March 15"},
      {sunday, german, "ddd d/MMM", "So 5.Dez"},
      {sunday, english, "dddd/MMMM", "Sunday.December"},
  };
  for (const auto& c : cases) {
    // The settings are shared between rows through a const reference, so the pattern is set on a
    // copy.
    FormatSettings f = c.formats;
    f.ShortDatePattern = c.pattern;
    EXPECT_EQ(DateText(c.value, f), c.text) << c.pattern;
  }
}

// The time text shows whole seconds: the part of a second is cut off, never rounded up to the
// next second; only the rounding to the millisecond can carry.
TEST(DateTimeText, DropsThePartOfASecond) {
  EXPECT_EQ(
      TimeText(
          SystemTimeToDateTime(SystemTime{
              .Year = 2004, .Month = 3, .Day = 15, .Hour = 13, .Second = 4, .Milliseconds = 999}),
          German()),
      "13:00:04");
  // This value lies 0.49 ms before midnight and rounds up to it. Date and time must round alike:
  // if only the time did, the pair would read 14.03.2004 00:00:00, a whole day early.
  EXPECT_EQ(TimeText(38061.0 - 0.0000000057, German()), "00:00:00");
  EXPECT_EQ(DateText(38061.0 - 0.0000000057, German()), "15.03.2004");
}

}  // namespace
