#pragma once

#include "base/clock.h"
#include "base/counter.h"
#include "base/zone.h"

// The local clock over clock_gettime/clock_settime(CLOCK_REALTIME) and the C library's zone;
// where the process may not set the clock itself, the set goes to systemd's time service.
LocalClock& PosixLocalClock();
// The C library's zone (TZ, else /etc/localtime).
ZoneInformation& PosixZoneInformation();
// CLOCK_MONOTONIC in milliseconds, cut to 32 bits.
TickCounter& PosixTickCounter();
// CLOCK_MONOTONIC in nanoseconds.
MonotonicClock& PosixMonotonicClock();
