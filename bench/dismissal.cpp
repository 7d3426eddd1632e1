// One slide, for bench/dismissal.py: the window shown, then its slide of 170 ticks timed on its
// own, as a click on the middle line starts it.
//
//   bench_dismissal chronavo|plain
//
// chronavo: the program's window on the real window system and timers, the exchange answered by
// fakes, and the process's end the program's own. plain: the same window made and slid the plain Qt
// way (moved one pixel and faded one step per 10 ms tick with QWidget::move and setWindowOpacity).
// Prints "window ID" (its X window) once it is shown, waits for a line on standard input, slides,
// and prints "cpu SECONDS wall SECONDS before SECONDS" for the slide alone and for all that came
// before it; the process then ends.

#include <time.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/mainform.h"
#include "fake_run.h"
#include "forms/application.h"
#include "plain_window.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/window_run_end.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Shows, says which window it is, waits to be told, and times what start() sets going until the
// event loop ends.
template <class Start>
void Slide(QWidget& window, Start start) {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);
  std::string go;
  std::getline(std::cin, go);
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  start();
  QApplication::exec();
  std::printf("cpu %.6f wall %.6f before %.6f\n", CpuSeconds() - cpuStart,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
              cpuStart);
  std::fflush(stdout);
}

void ChronavoSlide(WindowSystem& windows) {
  FakeRun run;
  TApplication application(windows);
  application.SetTitle("Chronavo...");
  TMainForm& form = application.CreateForm<TMainForm>(run.system);
  form.Show();
  QWidget* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) shown = widget;
  }
  Slide(*shown, [&] { form.Quit(&form); });
  // The process ends as the program's does after its loop.
  EndWindowRun(0);
}

void PlainSlide() {
  const std::unique_ptr<QWidget> window = MakePlainWindow();
  window->show();
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  int alpha = 120;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    if (window->x() >= screenWidth) {
      // Past the edge: the window goes, as chronavo's does at the end of its slide.
      timer.stop();
      window->close();
      QCoreApplication::quit();
      return;
    }
    window->move(window->x() + 1, window->y());
    alpha = std::max(alpha - 1, 0);
    window->setWindowOpacity(alpha / 255.0);
  });
  Slide(*window, [&] { timer.start(); });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 2 ? argv[1] : "";
  if (kind != "chronavo" && kind != "plain") {
    std::fputs("usage: bench_dismissal chronavo|plain\n", stderr);
    return 2;
  }
  const std::unique_ptr<FormBackend> backend = MakeQtBackend(
      argc, argv,
      [](const std::string& why) { std::fprintf(stderr, "no window system: %s\n", why.c_str()); });
  if (kind == "plain") {
    PlainSlide();
    return 0;
  }
  WindowSystem windows(*backend);
  ChronavoSlide(windows);
  return 0;
}
