// Start-up: from exec to the window being mapped, chronavo against a loopback server beside a
// plain Qt program that shows the same window with the same three lines in the same font;
// medians, their ratio, and the peak resident memory of both. Run under an X server, in
// tests/sandbox (port 37, no clock right):
//
//   bench_startup CHRONAVO PLAIN_WINDOW
//
// A time server must answer on 127.0.0.1:37 (bench/run does all of this).

#include <X11/Xlib.h>
#include <fcntl.h>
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
    // What the programs print is not a figure.
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, 1);
    dup2(nothing, 2);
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
    std::fprintf(stderr, "usage: bench_startup CHRONAVO PLAIN_WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench_startup: no X display\n");
    return 2;
  }
  char host[] = "127.0.0.1";
  char* chronavoArgs[] = {argv[1], host, nullptr};
  char* plainArgs[] = {argv[2], nullptr};

  constexpr int kRounds = 15;
  std::vector<double> oursMs, plainMs;
  std::vector<long> oursKiB, plainKiB;
  for (int i = 0; i < kRounds; ++i) {
    const Run ours = Measure(display, argv[1], chronavoArgs);
    const Run plain = Measure(display, argv[2], plainArgs);
    oursMs.push_back(ours.msToMap);
    oursKiB.push_back(ours.peakKiB);
    plainMs.push_back(plain.msToMap);
    plainKiB.push_back(plain.peakKiB);
  }
  const double ours = Median(oursMs), plain = Median(plainMs);
  const long oursPeak = Median(oursKiB), plainPeak = Median(plainKiB);
  std::printf("start-up to window mapped, median: chronavo %.1f ms, plain Qt window %.1f ms\n",
              ours, plain);
  std::printf("start-up ratio: %.3f (target at most 1.10)\n", ours / plain);
  std::printf("peak resident memory, median: chronavo %ld KiB, plain Qt window %ld KiB\n", oursPeak,
              plainPeak);
  std::printf("memory ratio: %.3f (target at most 1.10)\n",
              static_cast<double>(oursPeak) / static_cast<double>(plainPeak));
  XCloseDisplay(display);
  return 0;
}
