// One set of the clock through systemd's time service on a loopback bus of our own, against one
// set by clock_settime, measured side by side; prints the medians of 20 and their ratio. Runs in
// the sandbox with the clock shim preloaded (CHRONAVO_SHIM_CLOCK shared with timedated), so that
// both sets land on the virtual clock.
//
//   bench_clock_set CLOCK_SHIM UNIT_STANDIN

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/clock.h"
#include "private_system_bus.h"

namespace {

constexpr int kRounds = 20;

double Median(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// Milliseconds of one SetLocalTime, the clock set a second ahead of what it reads (timedated
// skips a correction of zero).
double TimedSet() {
  const LocalTime now = PosixLocalClock().GetLocalTime();
  LocalTime secondAhead = now;
  --secondAhead.utcOffset;  // the same fields, one second later in UTC
  const auto began = std::chrono::steady_clock::now();
  if (!PosixLocalClock().SetLocalTime(secondAhead, now)) std::fprintf(stderr, "a set failed\n");
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* clock = std::getenv("CHRONAVO_SHIM_CLOCK");
  if (argc != 3 || clock == nullptr) {
    std::fprintf(stderr,
                 "usage: CHRONAVO_SHIM_CLOCK=FILE bench_clock_set CLOCK_SHIM UNIT_STANDIN\n");
    return 2;
  }
  char folder[] = "/tmp/chronavo-bench-bus.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string address = PrivateSystemBus::AddressIn(folder);
  constexpr const char* kNtpUnit = "chronavo-bench-ntp.service";
  {
    const PrivateSystemBus bus(
        folder,
        {{"org.freedesktop.systemd1",
          PrivateSystemBus::OnBus(folder, std::string(argv[2]) + " " + kNtpUnit + " inactive")},
         {"org.freedesktop.timedate1",
          PrivateSystemBus::Timedated(folder, argv[1], clock, kNtpUnit)}});
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

    std::vector<double> direct, throughBus;
    setenv("CHRONAVO_SHIM_DENY", "1", 1);
    TimedSet();  // starts timedated and the stand-in, which a real machine has running
    for (int i = 0; i < kRounds; ++i) {
      unsetenv("CHRONAVO_SHIM_DENY");
      direct.push_back(TimedSet());
      setenv("CHRONAVO_SHIM_DENY", "1", 1);
      throughBus.push_back(TimedSet());
    }
    const double directMs = Median(direct), busMs = Median(throughBus);
    std::printf("clock_settime: median %.3f ms of %d\n", directMs, kRounds);
    std::printf("timedated on a loopback bus: median %.3f ms of %d (%.0fx)\n", busMs, kRounds,
                busMs / directMs);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
