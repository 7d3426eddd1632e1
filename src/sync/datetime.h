#pragma once

#include <cstdint>

#include "base/calendar.h"
#include "base/clock.h"
#include "base/tdatetime.h"

// Rounded to the nearest millisecond, then split; the day of week follows from the date.
SystemTime DateTimeToSystemTime(TDateTime value);
// Whole days plus the milliseconds since midnight / 86400000, the quotient rounded to double and
// then the sum rounded to double. DayOfWeek is not read.
TDateTime SystemTimeToDateTime(const SystemTime& fields);
// The moment of time in the fields of another offset (seconds east of UTC).
LocalTime InOffset(const LocalTime& time, std::int32_t utcOffset);
