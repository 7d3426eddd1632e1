#pragma once

#include <cstdint>

// Milliseconds since some fixed moment, wrapping to 0 after 4294967295.
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual std::uint32_t GetTickCount() = 0;
};

// A monotonic clock finer than the tick counter (which moves in steps of 10 to 16 ms on
// Windows): nanoseconds since some fixed moment. For spans that must be exact to well under a
// millisecond, a round trip to a time server's.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::int64_t Nanoseconds() = 0;
};
