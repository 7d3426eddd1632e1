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

}  // namespace

TickCounter& PosixTickCounter() {
  static MonotonicCounter counter;
  return counter;
}
