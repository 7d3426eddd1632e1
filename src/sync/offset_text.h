#pragma once

#include <cstdint>
#include <string>

#include "sync/datetime.h"

// The whole units between a and b, never negative, the same for (a, b) as for (b, a). Each is
// truncated from its own product of the span, rounded to double, with the unit's factor.
std::int32_t WholeDays(TDateTime a, TDateTime b);
std::int64_t WholeHours(TDateTime a, TDateTime b);
std::int64_t WholeMinutes(TDateTime a, TDateTime b);
std::int64_t WholeSeconds(TDateTime a, TDateTime b);

// How far the clock was off, old being its reading before it was set to new: "slow: " when new is
// later, "fast: " when earlier, then the whole days, hours, minutes and seconds that are above 0;
// "+/- 0 sec" when the two are less than a second apart. Every count is truncated.
std::string OffsetText(TDateTime oldTime, TDateTime newTime);
