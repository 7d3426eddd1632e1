#pragma once

#include <ctime>

// Seconds east of UTC in force at the moment given, and whether that is daylight time. False when
// the C library cannot break the moment down (errno tells why).
struct LocalOffset {
  long seconds = 0;
  bool daylight = false;
};
bool LocalOffsetAt(std::time_t moment, LocalOffset& offset);
