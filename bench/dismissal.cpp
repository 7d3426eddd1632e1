// The slide's wall time and CPU time: the real window and timers, on the display given, with the
// exchange answered by fakes; the slide starts with a click on the middle line.

#include <time.h>

#include <chrono>
#include <cstdio>

#include "app/mainform.h"
#include "fake_system.h"
#include "platform/forms/application.h"
#include "platform/qt/qt_backend.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<FormBackend> backend = MakeQtBackend(argc, argv);
  WindowSystem windows(*backend);
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    FakeSockets sockets;
    sockets.script = {FakeSockets::Bytes({0xE9, 0x9E, 0xB6, 0xC5}), FakeSockets::PeerClose()};
    FakeCounter counter;
    FakeZone zone;
    FakeClock clock;
    clock.now = {.Year = 2024,
                 .Month = 3,
                 .DayOfWeek = 5,
                 .Day = 15,
                 .Hour = 12,
                 .Second = 2,
                 .Milliseconds = 400};
    const MainFormSystem system{{sockets, counter, zone}, clock, FormatSettings{}, {}};
    TApplication application(windows);
    application.SetTitle("Chronavo...");
    TMainForm& form = application.CreateForm<TMainForm>(system);
    form.Show();

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    form.Quit(&form);
    backend->RunLoop();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = CpuSeconds() - cpuStart;
    std::printf(
        "slide of 170 ticks: wall %.3f s (target 1.70 to 1.85), CPU %.3f s = %.1f%% of "
        "one core (target under 5%%)\n",
        wall, cpu, 100 * cpu / wall);
  }
  return 0;
}
