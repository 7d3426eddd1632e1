#pragma once

#include <cstdint>

// Broken-down local time as the system clock takes and gives it. DayOfWeek: 0 = Sunday.
struct SystemTime {
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;  // 1 to 12
  std::uint16_t DayOfWeek = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t Milliseconds = 0;

  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// Milliseconds from 1970-01-01 00:00 to the time the fields name, in their own reckoning (local
// fields give local milliseconds); DayOfWeek is not read. The one conversion between calendar
// fields and a count of days.
std::int64_t MillisecondsSince1970(const SystemTime& fields);
// The fields of a count of milliseconds since 1970-01-01 00:00, the day of week with them.
SystemTime FieldsAtMillisecond(std::int64_t sinceEpoch);
