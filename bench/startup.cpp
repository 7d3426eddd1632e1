// Start-up: from exec to the window being mapped, chronavo against a loopback server beside a
// bare Qt program that maps a window of the same size; medians, their ratio, and the peak
// resident memory of both. Run under an X server, in tests/sandbox (port 37, no clock right):
//
//   bench_startup CHRONAVO BARE_WINDOW
//
// A time server must answer on 127.0.0.1:37 (bench/run does all of this).

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sandbox_check.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double msToMap;
  long peakKiB;
};

// Starts the program and waits for a 169 x 42 window to be mapped; then ends the program.
Run Measure(Display* display, const char* program, char* const argv[]) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execv(program, argv);
    _exit(127);
  }
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width == 169 &&
        attributes.height == 42) {
      break;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {ms, usage.ru_maxrss};
}

template <class T>
T Median(std::vector<T> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!InSandbox()) {
    std::fprintf(stderr, "bench_startup starts chronavo, which sets the clock: run bench/run\n");
    return 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_startup CHRONAVO BARE_WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench_startup: no X display\n");
    return 2;
  }
  char host[] = "127.0.0.1";
  char* chronavoArgs[] = {argv[1], host, nullptr};
  char* bareArgs[] = {argv[2], nullptr};

  constexpr int kRounds = 15;
  std::vector<double> oursMs, bareMs;
  std::vector<long> oursKiB, bareKiB;
  for (int i = 0; i < kRounds; ++i) {
    const Run ours = Measure(display, argv[1], chronavoArgs);
    const Run bare = Measure(display, argv[2], bareArgs);
    oursMs.push_back(ours.msToMap);
    oursKiB.push_back(ours.peakKiB);
    bareMs.push_back(bare.msToMap);
    bareKiB.push_back(bare.peakKiB);
  }
  const double ours = Median(oursMs), bare = Median(bareMs);
  const long oursPeak = Median(oursKiB), barePeak = Median(bareKiB);
  std::printf("start-up to window mapped, median: chronavo %.1f ms, bare Qt window %.1f ms\n", ours,
              bare);
  std::printf("start-up ratio: %.3f (target at most 1.3)\n", ours / bare);
  std::printf("peak resident memory, median: chronavo %ld KiB, bare Qt window %ld KiB\n", oursPeak,
              barePeak);
  std::printf("memory ratio: %.3f (target at most 1.2)\n",
              static_cast<double>(oursPeak) / static_cast<double>(barePeak));
  XCloseDisplay(display);
  return 0;
}
