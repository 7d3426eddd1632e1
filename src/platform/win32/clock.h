#pragma once

#include "base/clock.h"
#include "base/counter.h"
#include "base/zone.h"

// GetSystemTime and SetSystemTime, with the zone's rule for each date
// (SystemTimeToTzSpecificLocalTime).
LocalClock& WindowsLocalClock();
ZoneInformation& WindowsZoneInformation();
TickCounter& WindowsTickCounter();        // GetTickCount
MonotonicClock& WindowsMonotonicClock();  // QueryPerformanceCounter
