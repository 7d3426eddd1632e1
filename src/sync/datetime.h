#pragma once

#include <cstdint>

#include "platform/system/calendar.h"

// Days since 1899-12-30 00:00 local time; the fraction is the time of day (0.5 is noon).
using TDateTime = double;

// Rounded to the nearest millisecond, then split; the day of week follows from the date.
SystemTime DateTimeToSystemTime(TDateTime value);
// Whole days plus the milliseconds since midnight / 86400000, the quotient rounded to double and
// then the sum rounded to double. DayOfWeek is not read.
TDateTime SystemTimeToDateTime(const SystemTime& fields);
