#pragma once

#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/counter.h"
#include "platform/system/formats.h"
#include "platform/system/zone.h"

// GetSystemTime and SetSystemTime, with the zone's rule for each date
// (SystemTimeToTzSpecificLocalTime).
LocalClock& WindowsLocalClock();
ZoneInformation& WindowsZoneInformation();
TickCounter& WindowsTickCounter();  // GetTickCount
// The user's locale (LOCALE_USER_DEFAULT), as an LCID.
inline constexpr unsigned long kUsersLocale = 0x0400;
// A locale's short date pattern, separators, leading zero, 12-hour clock and its texts, names of
// days and months.
FormatSettings WindowsFormatSettings(unsigned long locale = kUsersLocale);
// The arguments after the program's path, from GetCommandLineA.
std::vector<std::string> WindowsParams();
