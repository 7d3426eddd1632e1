#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A moment as seconds since 1970-01-01 00:00 UTC.
using UnixSeconds = std::int64_t;

// The system's time zone: its offset from UTC at any moment, by its rules for that date.
class ZoneInformation {
 public:
  virtual ~ZoneInformation() = default;
  // Seconds east of UTC (local time = UTC + offset) in force at moment, daylight time included;
  // nothing when the system cannot tell.
  virtual std::optional<std::int32_t> OffsetAt(UnixSeconds moment) = 0;
  // The system's message for the error that made the last query fail.
  virtual std::string LastErrorMessage() = 0;
};
