#pragma once

#include <string>

// The user's regional date and time formats, read once at start.
struct FormatSettings {
  // Letters d, dd, M, MM, yy, yyyy; "/" stands for DateSeparator; text in single or double
  // quotes and any other character is copied as it stands.
  std::string ShortDatePattern = "dd/MM/yyyy";
  std::string DateSeparator = ".";
  std::string TimeSeparator = ":";
  bool HourLeadingZero = true;
  bool TwelveHour = false;
  bool AmPmBeforeTime = false;
  std::string AmText = "am";
  std::string PmText = "pm";
};
