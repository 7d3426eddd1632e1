// The bare SNTP client of bare_sntp.h setting the clock from one reply of 127.0.0.1:123, as a
// one-shot setter in plain calls does: the clock read right before the set, the offset added. For
// bench/accuracy, which runs it on the clock shim's clock beside chronavo.

#include "bare_sntp.h"

#include <time.h>

#include <cstdio>

int main() {
  const std::int64_t offset = bare::Query(123);  // 2^-32 s
  if (offset == 0) {
    std::fputs("bare_ntp_set: no reply that counts\n", stderr);
    return 1;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 32.32 seconds as nanoseconds: the whole seconds and the fraction apart.
  const std::int64_t whole = offset >> 32;
  const auto fraction = static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu;
  const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec +
                          whole * 1'000'000'000 +
                          static_cast<std::int64_t>((fraction * 1'000'000'000) >> 32);
  const timespec to{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  return clock_settime(CLOCK_REALTIME, &to) == 0 ? 0 : 1;
}
