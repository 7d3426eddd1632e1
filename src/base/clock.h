#pragma once

#include <cstdint>

#include "base/calendar.h"

// A local time and the zone's offset it is in: seconds east of UTC, so UTC = fields - offset.
// The offset makes the fields one moment even in the hour that the end of daylight time repeats.
struct LocalTime {
  SystemTime fields;
  std::int32_t utcOffset = 0;
  // Beyond the fields' milliseconds, where the clock tells finer: 0 to 999999.
  std::int32_t nanoseconds = 0;

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The moment a local time names: nanoseconds since 1970-01-01 00:00 UTC. The fields must name a
// time of a calendar day (a second of 60, a leap second, counts as the next second's start).
std::int64_t UnixNanosecondsOf(const LocalTime& time);
// A moment in the fields of a zone's offset (seconds east of UTC); the day of week follows.
LocalTime LocalTimeAt(std::int64_t unixNanoseconds, std::int32_t utcOffset);

// The system clock, in local time.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  // The clock now, with the offset in force now.
  virtual LocalTime GetLocalTime() = 0;
  // The clock now as nanoseconds since 1970-01-01 00:00 UTC (as UnixNanosecondsOf of a reading),
  // without the zone's conversion: for a span to a server's clock.
  virtual std::int64_t UnixNanoseconds() = 0;
  // Sets the clock to target. reading is the clock as GetLocalTime read it just before: where the
  // system sets the clock by a correction, the correction is target - reading, so that whatever
  // passes between the reading and the set still counts. False when the system refuses (no right
  // to set the time, or a time it does not take); the clock is then unchanged.
  virtual bool SetLocalTime(const LocalTime& target, const LocalTime& reading) = 0;
};
