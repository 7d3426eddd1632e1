#include <time.h>

#include "platform/linux/clock.h"

namespace {

class MonotonicCounter final : public TickCounter {
 public:
  std::uint32_t GetTickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
  }
};

class PosixMonotonic final : public MonotonicClock {
 public:
  std::int64_t Nanoseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  }
};

}  // namespace

TickCounter& PosixTickCounter() {
  static MonotonicCounter counter;
  return counter;
}

MonotonicClock& PosixMonotonicClock() {
  static PosixMonotonic monotonic;
  return monotonic;
}
