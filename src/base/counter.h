#pragma once

#include <cstdint>

// Milliseconds since some fixed moment, wrapping to 0 after 4294967295.
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual std::uint32_t GetTickCount() = 0;
};
