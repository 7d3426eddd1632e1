#pragma once

#include <cstdint>

// Both protocols count seconds since 1900-01-01 00:00 UTC in 32 bits (the Time protocol's count,
// an NTP timestamp's seconds), which wrap every 136 years; the count does not say which era it is
// in. The era is the program's, never the local clock's, which is what a setter is run to mend: a
// count is read in the 136 years that begin 2^31 seconds after 1900, on 1968-01-20 03:14:08 UTC,
// and end on 2104-02-26 09:42:23 UTC. A count with the top bit set lies before 2036-02-07
// 06:28:16 UTC, where the first era ends; one with it clear, after.
std::uint64_t SecondsSince1900(std::uint32_t count);
