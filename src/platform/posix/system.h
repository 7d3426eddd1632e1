#pragma once

#include "platform/system/clock.h"
#include "platform/system/counter.h"
#include "platform/system/formats.h"
#include "platform/system/zone.h"

// The local clock over clock_gettime/clock_settime(CLOCK_REALTIME) and the C library's zone.
LocalClock& PosixLocalClock();
// The C library's zone (TZ, else /etc/localtime).
ZoneInformation& PosixZoneInformation();
// CLOCK_MONOTONIC in milliseconds, cut to 32 bits.
TickCounter& PosixTickCounter();
// The date and time formats of the user's LC_TIME locale ("C" when it cannot be loaded).
FormatSettings PosixFormatSettings();
