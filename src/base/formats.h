#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "base/calendar.h"

// The user's regional date and time formats, read once at start.
struct FormatSettings {
  // d and dd the day, ddd and dddd its short and long day name; M and MM the month, MMM and MMMM
  // its short and long name; y and yy the year without its century, two digits, and yyyy the
  // whole year; "/" stands for DateSeparator; text in single or double quotes and any other
  // character is copied as it stands.
  std::string ShortDatePattern = "dd/MM/yyyy";
  std::string DateSeparator = ".";
  // The texts between hours and minutes, between minutes and seconds, and after the seconds:
  // Windows has one separator throughout and nothing after; some locales put a sign after each
  // field (Japanese "時", "分", "秒").
  std::string TimeSeparator = ":";
  std::string SecondsSeparator = ":";
  std::string TimeSuffix;
  bool HourLeadingZero = true;
  bool TwelveHour = false;
  bool AmPmBeforeTime = false;
  std::string AmText = "am";
  std::string PmText = "pm";
  // Sunday first.
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  // Where the system formats a date itself, in the user's calendar (the Thai Buddhist year, a
  // Japanese era), its formatter for a pattern and separator as above; empty, or giving nothing,
  // where the core's own serves, in the Gregorian calendar.
  std::function<std::string(std::string_view pattern, std::string_view separator,
                            const SystemTime& date)>
      SystemDateText = nullptr;
};
