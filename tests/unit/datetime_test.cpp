#include "sync/datetime.h"

#include <gtest/gtest.h>

#include "sync/datetime_text.h"

namespace {

SystemTime Fields(int year, int month, int day, int hour, int minute, int second, int ms,
                  int dayOfWeek = 0) {
  auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  return {u(year), u(month), u(dayOfWeek), u(day), u(hour), u(minute), u(second), u(ms)};
}

// Clock readings and the doubles they make: whole days, plus the milliseconds of the day over
// 86400000 rounded to double, the sum rounded to double.
TEST(DateTime, ClockReadingsGiveTheseDoubles) {
  struct {
    SystemTime reading;
    double value;
  } const cases[] = {
      {Fields(2004, 3, 15, 12, 0, 5, 0), 38061.50005787037},
      {Fields(2004, 3, 15, 12, 0, 4, 600), 38061.50005324074},
      {Fields(2004, 3, 15, 12, 0, 6, 0), 38061.500069444446},
      {Fields(2004, 3, 15, 11, 0, 5, 0), 38061.458391203705},
      {Fields(2004, 3, 15, 10, 59, 59, 500), 38061.458327546294},
      {Fields(2003, 2, 9, 9, 57, 0, 500), 37661.41458912037},
      {Fields(1899, 12, 30, 0, 0, 0, 0), 0.0},
      {Fields(1900, 1, 1, 0, 0, 0, 0), 2.0},
      {Fields(2004, 3, 15, 12, 0, 0, 0), 38061.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemTimeToDateTime(c.reading), c.value) << c.value;
  }
}

TEST(DateTime, CalendarFieldsAreRoundedToTheMillisecond) {
  struct {
    double value;
    SystemTime fields;
  } const cases[] = {
      // 2024-03-15 13:00:05 local time as the client computes it: a Friday.
      {45366.5417245370, Fields(2024, 3, 15, 13, 0, 5, 0, 5)},
      {38061.50005324074, Fields(2004, 3, 15, 12, 0, 4, 600, 1)},
      // Half a millisecond before midnight rounds into the next day.
      {38061.0 - 0.0000000057, Fields(2004, 3, 15, 0, 0, 0, 0, 1)},
      {2.0, Fields(1900, 1, 1, 0, 0, 0, 0, 1)},
      {50814.75, Fields(2039, 2, 13, 18, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToSystemTime(c.value), c.fields) << c.value;
  }
}

TEST(DateTime, ReadingsSurviveTheRoundTrip) {
  for (const SystemTime& reading :
       {Fields(2004, 3, 15, 12, 0, 4, 600, 1), Fields(2024, 2, 29, 23, 59, 59, 999, 4),
        Fields(2036, 2, 7, 6, 28, 16, 1, 4), Fields(1968, 1, 20, 3, 14, 8, 0, 6)}) {
    EXPECT_EQ(DateTimeToSystemTime(SystemTimeToDateTime(reading)), reading);
  }
}

FormatSettings German() {
  FormatSettings f;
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
  f.HourLeadingZero = false;
  f.TwelveHour = true;
  f.AmText = "AM";
  f.PmText = "PM";
  return f;
}

FormatSettings AmPmFirst() {
  FormatSettings f = UsEnglish();
  f.ShortDatePattern = "yyyy/MM/dd";
  f.DateSeparator = "-";
  f.HourLeadingZero = true;
  f.AmPmBeforeTime = true;
  f.AmText = "am";
  f.PmText = "pm";
  return f;
}

TEST(DateTimeText, FollowsTheRegionalFormats) {
  const double morning = SystemTimeToDateTime(Fields(2004, 3, 5, 9, 7, 4, 600));
  const double afternoon = SystemTimeToDateTime(Fields(2004, 11, 25, 13, 0, 5, 0));
  const double midnight = SystemTimeToDateTime(Fields(2004, 11, 25, 0, 30, 0, 0));
  const double noon = SystemTimeToDateTime(Fields(2004, 11, 25, 12, 0, 0, 0));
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateText(c.value, c.formats), c.date) << c.name;
    EXPECT_EQ(TimeText(c.value, c.formats), c.time) << c.name;
  }
}

TEST(DateTimeText, PatternLettersAndLiterals) {
  FormatSettings f = German();
  const double value = SystemTimeToDateTime(Fields(2004, 3, 5, 0, 0, 0, 0));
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
  german.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  german.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                         "Donnerstag", "Freitag", "Samstag"};
  german.ShortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                            "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
  german.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                           "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
  const FormatSettings english;  // the names' defaults
  const double friday = SystemTimeToDateTime(Fields(2024, 3, 15, 0, 0, 0, 0));
  const double sunday = SystemTimeToDateTime(Fields(2004, 12, 5, 0, 0, 0, 0));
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
    FormatSettings f = c.formats;
    f.ShortDatePattern = c.pattern;
    EXPECT_EQ(DateText(c.value, f), c.text) << c.pattern;
  }
}

// The time text shows whole seconds: the part of a second is cut off, never rounded up to the
// next second; only the rounding to the millisecond can carry.
TEST(DateTimeText, DropsThePartOfASecond) {
  EXPECT_EQ(TimeText(SystemTimeToDateTime(Fields(2004, 3, 15, 13, 0, 4, 999)), German()),
            "13:00:04");
  EXPECT_EQ(TimeText(38061.0 - 0.0000000057, German()), "00:00:00");
  EXPECT_EQ(DateText(38061.0 - 0.0000000057, German()), "15.03.2004");
}

}  // namespace
