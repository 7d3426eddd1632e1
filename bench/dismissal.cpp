// The slide's wall time and CPU time: the real window and timers, on the display given, with the
// exchange answered by fakes; the slide starts as a click on the middle line starts it. Beside it,
// side by side in the same run, the plain Qt way: the same window moved one pixel and faded one
// step per 10 ms tick, 170 times.

#include <time.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/mainform.h"
#include "fake_system.h"
#include "plain_window.h"
#include "platform/forms/application.h"
#include "platform/qt/qt_backend.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Slide {
  double wall;
  double cpu;
};

// Times what start() sets going, until the event loop ends.
template <class Start>
Slide Timed(Start start) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  start();
  QApplication::exec();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
          CpuSeconds() - cpuStart};
}

Slide ChronavoSlide(WindowSystem& windows) {
  FakeSockets sockets;
  sockets.script = FakeSockets::Answer(kMarch15Count);
  FakeCounter counter;
  FakeZone zone;
  FakeClock clock;
  clock.now = {March15At(12, 0, 2, 400), 0};
  const MainFormSystem system{{sockets, counter, zone}, clock, FormatSettings{}, {}};
  TApplication application(windows);
  application.SetTitle("Chronavo...");
  TMainForm& form = application.CreateForm<TMainForm>(system);
  form.Show();
  return Timed([&] { form.Quit(&form); });
}

Slide PlainSlide() {
  const std::unique_ptr<QWidget> window = MakePlainWindow();
  window->show();
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  int alpha = 120;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    if (window->x() >= screenWidth) QCoreApplication::quit();
    window->move(window->x() + 1, window->y());
    alpha = std::max(alpha - 1, 0);
    window->setWindowOpacity(alpha / 255.0);
  });
  return Timed([&] { timer.start(); });
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<FormBackend> backend = MakeQtBackend(
      argc, argv,
      [](const std::string& why) { std::fprintf(stderr, "no window system: %s\n", why.c_str()); });
  WindowSystem windows(*backend);
  constexpr int kRounds = 5;
  std::vector<double> oursWall, oursCpu, plainWall, plainCpu;
  for (int round = 0; round < kRounds; ++round) {
    const Slide ours = ChronavoSlide(windows);
    const Slide plain = PlainSlide();
    oursWall.push_back(ours.wall);
    oursCpu.push_back(ours.cpu);
    plainWall.push_back(plain.wall);
    plainCpu.push_back(plain.cpu);
  }
  std::printf(
      "slide of 170 ticks, median of %d: chronavo wall %.3f s (target 1.70 to 1.85), "
      "CPU %.3f s; plain Qt slider wall %.3f s, CPU %.3f s\n",
      kRounds, Median(oursWall), Median(oursCpu), Median(plainWall), Median(plainCpu));
  std::printf("slide CPU ratio: %.3f (target at most 1.10)\n", Median(oursCpu) / Median(plainCpu));
  return 0;
}
