#pragma once

#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/counter.h"
#include "platform/system/formats.h"
#include "platform/system/zone.h"

LocalClock& WindowsLocalClock();            // GetLocalTime / SetLocalTime
ZoneInformation& WindowsZoneInformation();  // GetTimeZoneInformation
TickCounter& WindowsTickCounter();          // GetTickCount
// The user's short date pattern, separators, leading zero, 12-hour clock and its texts.
FormatSettings WindowsFormatSettings();
// The arguments after the program's path, from GetCommandLineA.
std::vector<std::string> WindowsParams();
