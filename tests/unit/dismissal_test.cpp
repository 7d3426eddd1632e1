// The window's whole life on the fake window system: creation, the run, the report, the wait,
// the slide and the close, tick by tick in virtual time.

#include <gtest/gtest.h>

#include <numeric>

#include "app/mainform.h"
#include "fake_backend.h"
#include "fake_system.h"
#include "forms/application.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    sockets.script = FakeSockets::Answer(kMarch15Count);
    clock.now = {March15At(12, 0, 2, 400), 0};
    application.SetTitle("Chronavo...");
  }

  TMainForm& Start() {
    TMainForm& form = application.CreateForm<TMainForm>(system);
    application.Run();  // shows the window, then runs the virtual loop until the close
    return form;
  }
  // Shows the window but lets virtual time pass only as the test says.
  TMainForm& StartAndShow() {
    TMainForm& form = application.CreateForm<TMainForm>(system);
    form.Show();
    return form;
  }

  // Client points in the middle of each line.
  static constexpr int kTopLine = 7, kMiddleLine = 21, kBottomLine = 35, kCentre = 84;

  // A shown window whose run failed (the server is silent), on a window system of its own: only
  // the user ends its wait.
  struct WaitingWindow {
    explicit WaitingWindow(WindowTest& test)
        : failing{{silent, test.counter, test.zone}, test.clock, test.monotonic, {}, {}} {
      form.Show();
    }
    FakeBackend backend;
    FakeSockets silent;
    WindowSystem windows{backend};
    TApplication app{windows};
    RunSystem failing;
    TMainForm& form = app.CreateForm<TMainForm>(failing);
  };

  FakeBackend backend;
  FakeSockets sockets;
  FakeCounter counter;
  FakeZone zone;
  FakeClock clock;
  StillMonotonic monotonic;
  RunSystem system{{sockets, counter, zone}, clock, monotonic, FormatSettings{}, {}};
  WindowSystem windows{backend};
  TApplication application{windows};
};

TEST_F(WindowTest, LayoutAtNinetySixPixelsPerInch) {
  TMainForm& form = application.CreateForm<TMainForm>(system);
  EXPECT_EQ(backend.title, "Chronavo...");
  EXPECT_EQ(form.Width(), 169);
  EXPECT_EQ(form.Height(), 42);
  EXPECT_EQ(form.AlphaBlendValue(), 120);
  EXPECT_EQ(form.Color, 0x0000FFu);
  EXPECT_EQ(form.Font.Color, 0xFFFFFFu);
  EXPECT_TRUE(form.Font.Bold);
  EXPECT_EQ(form.Font.Height, -11);
  const TLabel* lines[] = {form.sync_olddatetime, form.sync_clientdiff, form.sync_serverdatetime};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(lines[row]->Bounds.Top, 14 * row);
    EXPECT_EQ(lines[row]->Bounds.Height, 14);
    EXPECT_EQ(lines[row]->Bounds.Width, 169);
  }
  EXPECT_EQ(form.QuitTimer->Interval, 3000);
  EXPECT_EQ(form.ScrollTimer->Interval, 10);
  EXPECT_FALSE(form.Visible());
}

TEST_F(WindowTest, ScalesToTheSystemsTextSize) {
  struct {
    int ppi;
    int fontHeight;
    int width, height;
    int lineTops[3];
  } const cases[] = {
      {96, -11, 169, 42, {0, 14, 28}},
      {120, -14, 208, 52, {0, 17, 34}},  // measures 16: every edge times 16/13
      {144, -17, 247, 61, {0, 20, 41}},  // 16.5 rounds to 17, measures 19; rows 20, 21, 20
  };
  for (const auto& c : cases) {
    FakeBackend scaled;
    scaled.pixelsPerInch = c.ppi;
    WindowSystem scaledWindows(scaled);
    TApplication app(scaledWindows);
    TMainForm& form = app.CreateForm<TMainForm>(system);
    EXPECT_EQ(form.Font.Height, c.fontHeight) << c.ppi;
    EXPECT_EQ(form.Width(), c.width) << c.ppi;
    EXPECT_EQ(form.Height(), c.height) << c.ppi;
    const TLabel* lines[] = {form.sync_olddatetime, form.sync_clientdiff, form.sync_serverdatetime};
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(lines[row]->Bounds.Top, c.lineTops[row]) << c.ppi << " row " << row;
      EXPECT_EQ(lines[row]->Bounds.Width, c.width) << c.ppi;
    }
    EXPECT_EQ(lines[2]->Bounds.Top + lines[2]->Bounds.Height, c.height) << c.ppi;
    // The run places the window by its scaled width.
    EXPECT_EQ(form.Left(), 1024 - c.width) << c.ppi;
  }
}

// Nobody clicks: three seconds, then 170 ticks of one pixel and one step of opacity each.
TEST_F(WindowTest, DismissalOnAScreen1024Wide) {
  TMainForm& form = Start();
  ASSERT_TRUE(backend.shown);

  // Placed at 855 before the window was made; then one move per tick up to 1025.
  EXPECT_EQ(backend.boundsAtCreation.Left, 855);
  std::vector<int> expectedLefts(170);
  std::iota(expectedLefts.begin(), expectedLefts.end(), 856);
  EXPECT_EQ(backend.lefts, expectedLefts);

  std::vector<int> expectedOpacities(120);
  std::iota(expectedOpacities.rbegin(), expectedOpacities.rend(), 0);  // 119, 118, ..., 0
  EXPECT_EQ(backend.opacities, expectedOpacities);
  EXPECT_EQ(form.AlphaBlendValue(), 0);

  EXPECT_EQ(backend.TicksOf(form.QuitTimer->Interval), 1);
  EXPECT_EQ(backend.TicksOf(form.ScrollTimer->Interval), 170);
  // Closed by the 170th tick, 10 ms apart, after the 3000 ms wait.
  EXPECT_EQ(backend.terminatedAt, 3000 + 170 * 10);
  EXPECT_EQ(form.Left(), 1025);
}

TEST_F(WindowTest, ClicksDuringTheSlideChangeNothing) {
  TMainForm& form = StartAndShow();
  backend.Click(kCentre, kMiddleLine);  // starts the slide at once
  backend.RunUntil(500);
  EXPECT_EQ(form.Left(), 855 + 50);
  backend.Click(kCentre, kBottomLine);
  backend.Click(kCentre, kMiddleLine);
  backend.RunUntil(3500);  // QuitTimer ticks at 3000 too
  backend.RunUntil(FakeBackend::kForever);
  EXPECT_EQ(backend.TicksOf(form.ScrollTimer->Interval), 170);
  EXPECT_EQ(backend.terminatedAt, 1700);
}

TEST_F(WindowTest, ClickTargets) {
  struct {
    const char* what;
    int pressY, releaseY;
    bool starts;
  } const cases[] = {
      {"top line", kTopLine, kTopLine, false},
      {"middle line", kMiddleLine, kMiddleLine, true},
      {"bottom line", kBottomLine, kBottomLine, true},
      {"pressed on the middle, released on the bottom", kMiddleLine, kBottomLine, false},
      {"pressed on the top, released on the middle", kTopLine, kMiddleLine, false},
      {"released outside the window", kMiddleLine, 60, false},
  };
  for (const auto& c : cases) {
    WaitingWindow waiting(*this);
    waiting.backend.Press(kCentre, c.pressY);
    waiting.backend.Release(kCentre, c.releaseY);
    EXPECT_EQ(waiting.form.ScrollTimer->Enabled(), c.starts) << c.what;
  }
}

// The keys that answer a window, Esc and Enter, do what a click on the middle line does: the
// waiting window (after a failed run) has a way out by the keyboard too.
TEST_F(WindowTest, EscAndEnterStartTheSlideAsTheMiddleLineDoes) {
  for (const TKey key : {TKey::kEscape, TKey::kEnter}) {
    WaitingWindow waiting(*this);
    waiting.backend.Key(key);
    EXPECT_TRUE(waiting.form.ScrollTimer->Enabled()) << static_cast<int>(key);
    waiting.backend.RunUntil(FakeBackend::kForever);
    EXPECT_EQ(waiting.backend.TicksOf(waiting.form.ScrollTimer->Interval), 170)
        << static_cast<int>(key);
  }
}

// Where no line covers the window, a click reaches the window itself.
TEST_F(WindowTest, AClickWhereNoLineIsReachesTheWindow) {
  TMainForm& form = StartAndShow();
  form.sync_serverdatetime->Bounds.Height = 10;  // leaves rows 38 to 41 uncovered
  backend.Click(kCentre, 40);
  EXPECT_TRUE(form.ScrollTimer->Enabled());
}

TEST_F(WindowTest, AfterAFailedExchangeTheWindowWaitsAtTheCorner) {
  sockets.script = {FakeSockets::Silence()};
  TMainForm& form = StartAndShow();
  ASSERT_EQ(backend.errorBoxes.size(), 1u);
  EXPECT_EQ(backend.errorBoxes[0].text, "Zeitüberschreitung beim Lesen.");
  EXPECT_FALSE(backend.errorBoxes[0].windowVisible);
  EXPECT_EQ(backend.boundsAtCreation.Left, 855);
  EXPECT_EQ(backend.boundsAtCreation.Top, 0);
  EXPECT_EQ(form.sync_clientdiff->Caption(), "Bitte warten ...");

  backend.RunUntil(600000);  // ten minutes: nothing ends the wait by itself
  EXPECT_EQ(backend.terminatedAt, -1);
  backend.Click(kCentre, kMiddleLine);
  backend.RunUntil(FakeBackend::kForever);
  EXPECT_EQ(backend.TicksOf(form.ScrollTimer->Interval), 170);
}

TEST_F(WindowTest, WhenTheClientCannotBeMadeTheWindowWaitsAtItsLayoutPosition) {
  sockets.libraryMissing = true;
  TMainForm& form = StartAndShow();
  ASSERT_EQ(backend.errorBoxes.size(), 1u);
  EXPECT_EQ(backend.errorBoxes[0].text,
            "Fehler beim Laden einer Winsock2-Bibliothek (WS2_32.DLL): Das angegebene Modul "
            "wurde nicht gefunden.");
  EXPECT_EQ(form.Left(), 223);
  EXPECT_EQ(form.Top(), 112);
  EXPECT_EQ(form.sync_clientdiff->Caption(), "Bitte warten ...");

  backend.Click(kCentre, kBottomLine);
  backend.RunUntil(FakeBackend::kForever);
  // From 223 to the screen's edge at 1024, plus the tick that closes.
  EXPECT_EQ(backend.TicksOf(form.ScrollTimer->Interval), 1024 - 223 + 1);
  EXPECT_EQ(form.AlphaBlendValue(), 0);
}

// A screen that becomes narrower than the window's left edge during the slide still ends it.
TEST_F(WindowTest, TheSlideEndsWhenTheEdgeIsPassed) {
  TMainForm& form = StartAndShow();
  backend.Click(kCentre, kMiddleLine);
  backend.RunUntil(100);  // left edge 865
  backend.screenWidth = 800;
  backend.RunUntil(FakeBackend::kForever);
  EXPECT_EQ(backend.TicksOf(form.ScrollTimer->Interval), 11);
  EXPECT_EQ(backend.terminatedAt, 110);
}

TEST_F(WindowTest, NoTimerLeftForTheSlideIsReported) {
  TMainForm& form = StartAndShow();
  backend.timersLeft = false;
  backend.Click(kCentre, kMiddleLine);
  ASSERT_EQ(backend.errorBoxes.size(), 1u);
  EXPECT_EQ(backend.errorBoxes[0].text, "Nicht genügend Timer verfügbar.");
  EXPECT_TRUE(form.ScrollTimer->Enabled());
  backend.Click(kCentre, kMiddleLine);  // counts as enabled: no second try, no second box
  EXPECT_EQ(backend.errorBoxes.size(), 1u);
}

// A tick whose handler raises reaches the error report as a click's does: QuitTimer's first tick
// finds no timer left for the slide.
TEST_F(WindowTest, AnErrorRaisedByATicksHandlerIsReported) {
  TMainForm& form = StartAndShow();
  backend.timersLeft = false;
  backend.RunUntil(3000);
  ASSERT_EQ(backend.errorBoxes.size(), 1u);
  EXPECT_EQ(backend.errorBoxes[0].caption, "Chronavo...");
  EXPECT_EQ(backend.errorBoxes[0].text, "Nicht genügend Timer verfügbar.");
  // The loop goes on: the next tick finds the slide's timer counted as enabled.
  backend.RunUntil(6000);
  EXPECT_EQ(backend.TicksOf(form.QuitTimer->Interval), 2);
  EXPECT_EQ(backend.errorBoxes.size(), 1u);
}

TEST(ErrorReportText, AppendsAFullStopAfterALetterDigitOrSign) {
  struct {
    const char* message;
    const char* shown;
  } const cases[] = {
      {"Zeitüberschreitung beim Lesen", "Zeitüberschreitung beim Lesen."},
      {"Die Verbindung wurde erfolgreich geschlossen.",
       "Die Verbindung wurde erfolgreich geschlossen."},
      {"Socket-Fehler # 10061\r\nVerbindung abgelehnt.",
       "Socket-Fehler # 10061\r\nVerbindung abgelehnt."},
      {"Socket-Fehler # 32\r\n", "Socket-Fehler # 32\r\n"},
      {"Die Operation würde blockieren. ", "Die Operation würde blockieren. "},
      {"Verzeichnis ist nicht leer", "Verzeichnis ist nicht leer."},
      {"Achtung!", "Achtung!"},
      {"eins, zwei,", "eins, zwei,"},
      {"Fehler -", "Fehler -"},
      {"(Klammer)", "(Klammer)"},
      {"Fehler 42", "Fehler 42."},
      {"Fehler:", "Fehler:."},
      {"Warum?", "Warum?."},
      {"Größe", "Größe."},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorReportText(c.message), c.shown) << c.message;
  }
}

}  // namespace
