// The Qt backend in process, on Qt's offscreen platform: what the core wrote is what the window
// holds, where the layout puts it; a click on a real widget starts a real slide that ends the loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/mainform.h"
#include "fake_system.h"
#include "forms/application.h"
#include "platform/linux/clock.h"
#include "platform/linux/formats.h"
#include "platform/linux/sockets.h"
#include "platform/qt/qt_backend.h"
#include "sandbox_check.h"
#include "time_server.h"

namespace {

// One Qt application for the whole run, made and destroyed by main.
FormBackend* qtBackend = nullptr;
// Both pointers are set in main before RUN_ALL_TESTS and point at main's own locals, so they hold
// for as long as tests run and for no static initialiser before that.
WindowSystem* qtWindows = nullptr;
FormBackend& Backend() {
  return *qtBackend;
}

// Looks among hidden windows as well as shown ones, so the form's window is found before Show. The
// first window of exactly this size wins, and nullptr means there is none: a second window of the
// same size would make the choice arbitrary.
QWidget* WindowOfSize(int width, int height) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->width() == width && widget->height() == height) return widget;
  }
  return nullptr;
}

// sendEvent delivers at once, without the event loop, so the effects of the click can be checked
// as soon as this returns. The point is in the window's own coordinates. The release reports no
// button held, since the left one is already up by then.
void ClickAt(QWidget* window, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QApplication::sendEvent(window, &release);
}

TEST(QtWindow, HoldsTheCoresLinesCentredInTheLayoutsBoxes) {
  FormBackend& backend = Backend();
  const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();

  FakeSockets sockets;
  sockets.script = FakeSockets::Answer(kMarch15Count);
  FakeCounter counter;
  FakeZone zone;
  zone.offset = 3600;
  FakeClock clock;
  clock.now = {March15At(13, 0, 2, 400), 3600};
  FormatSettings german;
  // The slash stands for the separator, not for itself: with "." the pattern gives 15.03.2024.
  german.ShortDatePattern = "dd/MM/yyyy";
  german.DateSeparator = ".";
  StillMonotonic monotonic;
  const RunSystem system{{sockets, counter, zone}, clock, monotonic, german, {}};

  TApplication application(*qtWindows);
  application.SetTitle("Chronavo...");
  // Creating the form already runs the whole synchronisation, so the fakes must be arranged before
  // this line; the captions are final while the window is still hidden.
  TMainForm& form = application.CreateForm<TMainForm>(system);

  QWidget* window = WindowOfSize(169, 42);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Chronavo...");
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  // Half a percent leaves room for opacity held in steps of 1/255, about 0.004.
  EXPECT_NEAR(window->windowOpacity(), 120 / 255.0, 0.005);
  EXPECT_EQ(window->pos(), QPoint(screenWidth - 169, 0));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(window->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_TRUE(window->font().bold());

  // Rows are matched by the order of the children, top to bottom; the geometry check below catches
  // a change in it. Three rows of 14 start at 0, 14 and 28 and fill the height of 42.
  const QList<QLabel*> lines = window->findChildren<QLabel*>();
  ASSERT_EQ(lines.size(), 3);
  const TLabel* cores[] = {form.sync_olddatetime, form.sync_clientdiff, form.sync_serverdatetime};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(lines[row]->text().toStdString(), cores[row]->Caption()) << row;
    EXPECT_EQ(lines[row]->geometry(), QRect(0, 14 * row, 169, 14)) << row;
    EXPECT_EQ(lines[row]->alignment(), Qt::AlignHCenter | Qt::AlignTop) << row;
    EXPECT_FALSE(lines[row]->wordWrap()) << row;
  }
  // The fraction is dropped, not rounded: from 13:00:02.4 to 13:00:05 is 2.6 s, shown as 02. The
  // trailing space belongs to the caption.
  EXPECT_EQ(lines[1]->text().toStdString(), "slow: 02sec ");
  EXPECT_EQ(lines[0]->text().toStdString(), "old: 15.03.2024 13:00:02");
  EXPECT_EQ(lines[2]->text().toStdString(), "new: 15.03.2024 13:00:05");

  // A later change of a line reaches its label, umlauts and all.
  form.sync_olddatetime->SetCaption("Zeitüberschreitung");
  EXPECT_EQ(lines[0]->text(), QString::fromUtf8("Zeitüberschreitung"));

  form.Show();
  EXPECT_TRUE(window->isVisible());
  ClickAt(window, {84, 7});  // the top line does nothing
  EXPECT_FALSE(form.ScrollTimer->Enabled());
  ClickAt(window, {84, 35});  // the bottom line starts the slide
  EXPECT_TRUE(form.ScrollTimer->Enabled());
  backend.RunLoop();  // returns at the close
  // One pixel beyond the screen's right edge, so nothing of the window is left in view. The form's
  // own record and Qt's position are checked separately, as either could lag behind the other.
  EXPECT_EQ(form.Left(), screenWidth + 1);
  EXPECT_EQ(window->pos().x(), screenWidth + 1);
  EXPECT_NEAR(window->windowOpacity(), 0.0, 0.001);
}

TEST(QtWindow, ARefusedSetSaysSoInTheMiddleLine) {
  if (!InSandbox()) GTEST_SKIP() << "tries the real set-time call: run in tests/sandbox";
  // Must be listening before the form is created, because creation makes the request.
  LoopbackTimeServer server(
      {LoopbackTimeServer::Send({0xE9, 0x9E, 0xB6, 0xC5}), LoopbackTimeServer::Close()}, 37);
  const RunSystem system{{PosixSocketApi(), PosixTickCounter(), PosixZoneInformation()},
                         PosixLocalClock(),
                         PosixMonotonicClock(),
                         PosixFormatSettings(),
                         TimeServer({"127.0.0.1"})};
  TApplication application(*qtWindows);
  application.SetTitle("Chronavo...");
  TMainForm& form = application.CreateForm<TMainForm>(system);
  EXPECT_EQ(form.sync_clientdiff->Caption(), "Error while setting time!");
  EXPECT_EQ(form.sync_olddatetime->Caption(), "");
  EXPECT_EQ(form.sync_serverdatetime->Caption(), "");
  EXPECT_TRUE(form.QuitTimer->Enabled());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Qt picks its platform when the application object is made, so this comes before the backend;
  // the 1 overrides a value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::unique_ptr<FormBackend> backend = MakeQtBackend(
      argc, argv,
      [](const std::string& why) { std::fprintf(stderr, "no window system: %s\n", why.c_str()); });
  qtBackend = backend.get();
  // Declared after the backend it refers to, and so destroyed before it.
  WindowSystem windows(*backend);
  qtWindows = &windows;
  return RUN_ALL_TESTS();
}
