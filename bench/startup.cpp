// Start-up as the user sees it: from exec to the window's three lines painted, chronavo against a
// loopback server (the clock shim preloaded, so that the set succeeds and all three lines show)
// beside a plain Qt program that does the same work first (the exchange with the same server, the
// font measured) and then shows the same window with the same lines in the same font. A watcher
// reads the window's pixels until each line holds text; the peak resident memory is read at that
// moment. The moment the window is mapped is the second figure. Batches of rounds of one run each,
// the order turning; the spread over the batches of each side's median and of their ratio. Run
// under an X server, in tests/sandbox (port 37, no clock right):
//
//   bench_startup CHRONAVO PLAIN_WINDOW CLOCK_SHIM
//
// A time server must answer on 127.0.0.1:37 (bench/run does all of this).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox_check.h"
#include "spread.h"

namespace {

using Clock = std::chrono::steady_clock;

// However busy the machine, a window that takes longer than this is a fault, not a figure.
constexpr auto kLimit = std::chrono::seconds(30);
constexpr int kWidth = 169, kHeight = 42, kLineHeight = 14;

struct Run {
  double msToMap;
  double msToText;
  long peakKiB;  // at the moment the text showed
};

[[noreturn]] void GiveUp(const char* program, const char* what) {
  std::fprintf(stderr, "bench_startup: %s: %s within %lld s\n", program, what,
               static_cast<long long>(kLimit.count()));
  std::exit(1);
}

// The mapped 169 x 42 window, waiting for events at most until deadline.
Window WaitForMap(Display* display, Clock::time_point deadline, const char* program) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, event.xmap.window, &attributes) &&
          attributes.width == kWidth && attributes.height == kHeight) {
        return event.xmap.window;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) GiveUp(program, "no window 169x42");
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()));
  }
}

// Whether each of the three lines holds a white pixel: its text is painted.
bool LinesPainted(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool painted = true;
  for (int line = 0; line < 3 && painted; ++line) {
    bool white = false;
    for (int y = line * kLineHeight; y < (line + 1) * kLineHeight && !white; ++y) {
      for (int x = 0; x < kWidth && !white; ++x)
        white = (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
    painted = white;
  }
  XDestroyImage(image);
  return painted;
}

long PeakResidentKiB(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

Run Measure(Display* display, const char* program, char* const argv[], char* const env[]) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // What the programs print is not a figure.
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, 1);
    dup2(nothing, 2);
    execve(program, argv, env);
    _exit(127);
  }
  const auto deadline = start + kLimit;
  const Window window = WaitForMap(display, deadline, program);
  const auto mapped = Clock::now();
  // Reading the pixels is a round trip of the watcher's; the program runs meanwhile.
  while (!LinesPainted(display, window)) {
    if (Clock::now() > deadline) GiveUp(program, "no text in all three lines");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const auto painted = Clock::now();
  const long peak = PeakResidentKiB(child);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  const auto ms = [start](Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at - start).count();
  };
  return {ms(mapped), ms(painted), peak};
}

std::vector<char*> EnvironmentWith(std::vector<std::string>& added) {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (std::string& entry : added) env.push_back(entry.data());
  env.push_back(nullptr);
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  if (!InSandbox()) {
    std::fprintf(stderr, "bench_startup starts chronavo, which sets the clock: run bench/run\n");
    return 2;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_startup CHRONAVO PLAIN_WINDOW CLOCK_SHIM\n");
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
  // The clock 2.6 s behind the server's answer, so that the set succeeds on the shim's clock and
  // the window shows old time, offset and new time.
  std::vector<std::string> shim = {std::string("LD_PRELOAD=") + argv[3],
                                   "CHRONAVO_SHIM_NOW=1710504002.4"};
  const std::vector<char*> chronavoEnv = EnvironmentWith(shim);
  std::vector<std::string> none;
  const std::vector<char*> plainEnv = EnvironmentWith(none);

  // Batches of rounds, the order turning from round to round so that both see the same machine;
  // per batch the medians and their ratio, and the spread of each over the batches.
  constexpr int kBatches = 5, kRoundsPerBatch = 12;
  std::vector<double> oursText, plainText, oursMap, plainMap, textRatios, mapRatios, memoryRatios;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<double> text[2], map[2], kib[2];  // chronavo's, the peer's
    for (int i = 0; i < kRoundsPerBatch; ++i) {
      for (const int side : {i % 2, 1 - i % 2}) {
        const Run run = side == 0 ? Measure(display, argv[1], chronavoArgs, chronavoEnv.data())
                                  : Measure(display, argv[2], plainArgs, plainEnv.data());
        text[side].push_back(run.msToText);
        map[side].push_back(run.msToMap);
        kib[side].push_back(static_cast<double>(run.peakKiB));
      }
    }
    const auto median = [](const std::vector<double>& values) { return SpreadOf(values).median; };
    oursText.push_back(median(text[0]));
    plainText.push_back(median(text[1]));
    oursMap.push_back(median(map[0]));
    plainMap.push_back(median(map[1]));
    textRatios.push_back(oursText.back() / plainText.back());
    mapRatios.push_back(oursMap.back() / plainMap.back());
    memoryRatios.push_back(median(kib[0]) / median(kib[1]));
  }
  std::printf("chronavo against its plain Qt peer, over %d batches of %d rounds:\n", kBatches,
              kRoundsPerBatch);
  PrintSpread("to the three lines painted, chronavo's median", SpreadOf(oursText), " ms");
  PrintSpread("the peer's", SpreadOf(plainText), " ms");
  PrintSpread("ratio", SpreadOf(textRatios), " (target at most 1.05)");
  PrintSpread("to the window mapped, chronavo's median", SpreadOf(oursMap), " ms");
  PrintSpread("the peer's", SpreadOf(plainMap), " ms");
  PrintSpread("ratio", SpreadOf(mapRatios), " (target at most 1.05)");
  PrintSpread("peak resident memory when painted, ratio of the medians", SpreadOf(memoryRatios),
              " (target at most 1.02)");
  XCloseDisplay(display);
  return 0;
}
