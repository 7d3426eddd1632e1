#pragma once

#include "platform/system/calendar.h"

// The system clock, in local time.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual SystemTime GetLocalTime() = 0;
  // False when the system refuses (no right to set the time); the clock is then unchanged.
  virtual bool SetLocalTime(const SystemTime& fields) = 0;
};
