#include <gtest/gtest.h>

#include <deque>

#include "app/mainform.h"
#include "fake_backend.h"
#include "fake_ntp.h"
#include "fake_system.h"
#include "forms/application.h"
#include "sync/datetime.h"

namespace {

FormatSettings German() {
  FormatSettings f;
  f.ShortDatePattern = "dd/MM/yyyy";
  f.DateSeparator = ".";
  return f;
}

// A whole start: the application creates the window, whose creation runs Sync.
class SyncTest : public ::testing::Test {
 protected:
  SyncTest() {
    backend.screenWidth = 1280;
    zone.offset = 3600;  // one hour east of UTC
    clock.now = {March15At(13, 0, 2, 400), 3600};
    sockets.script = FakeSockets::Answer(kMarch15Count);
    counter.readings = {5000, 5080};
  }

  TMainForm& Start() {
    application.SetTitle("Chronavo...");
    return application.CreateForm<TMainForm>(system);
  }

  FakeBackend backend;
  FakeSockets sockets;
  FakeCounter counter;
  FakeZone zone;
  FakeClock clock;
  FakeSocketTime time{sockets};  // NTP's round trip, on the sockets' own time
  RunSystem system{{sockets, counter, zone}, clock, time, German(), {}};
  WindowSystem windows{backend};
  TApplication application{windows};
};

TEST_F(SyncTest, SetsTheClockAndWritesTheThreeLines) {
  TMainForm& form = Start();
  EXPECT_EQ(sockets.resolved, std::vector<std::string>{"time.nist.gov"});
  ASSERT_EQ(clock.sets.size(), 1u);
  EXPECT_EQ(clock.sets[0].target, (LocalTime{March15At(13, 0, 5, 0), 3600}));
  EXPECT_EQ(form.sync_olddatetime->Caption(), "old: 15.03.2024 13:00:02");
  EXPECT_EQ(form.sync_clientdiff->Caption(), "slow: 02sec ");
  EXPECT_EQ(form.sync_serverdatetime->Caption(), "new: 15.03.2024 13:00:05");
  EXPECT_TRUE(form.QuitTimer->Enabled());
  EXPECT_FALSE(form.ScrollTimer->Enabled());
  EXPECT_EQ(sockets.open, 0);
  EXPECT_EQ(form.Top(), 0);
  EXPECT_EQ(form.Left(), 1111);
  // The system window is made after the run, where the run placed it, and not yet shown.
  EXPECT_EQ(backend.boundsAtCreation.Left, 1111);
  EXPECT_EQ(backend.boundsAtCreation.Width, 169);
  EXPECT_FALSE(backend.shown);
  EXPECT_TRUE(backend.errorBoxes.empty());
  // A notification, which leaves the keyboard where it is.
  EXPECT_FALSE(backend.created.takesFocus);
}

TEST_F(SyncTest, TheFirstArgumentIsTheHostTakenWhole) {
  system.server = TimeServer({"time.example:123", "second", "third"});
  Start();
  EXPECT_EQ(sockets.resolved, std::vector<std::string>{"time.example:123"});
  EXPECT_EQ(sockets.ports, std::vector<std::uint16_t>{37});
}

// The scheme chooses the protocol: ntp:// asks over NTP (port 123 unless given), time:// over the
// Time protocol on the port given; the window's run is the same.
TEST_F(SyncTest, TheArgumentsSchemeChoosesTheProtocol) {
  system.server = TimeServer({"ntp://time.example"});
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  sockets.datagramAnswers["192.0.2.1"] = NtpAnswer(clock.now, 2'600'000'000, 40, 20);
  TMainForm& form = Start();
  EXPECT_EQ(sockets.resolved, std::vector<std::string>{"time.example"});
  EXPECT_EQ(sockets.ports, std::vector<std::uint16_t>{123});
  ASSERT_EQ(sockets.datagrams.size(), 1u);
  EXPECT_EQ(form.sync_olddatetime->Caption(), "old: 15.03.2024 13:00:02");
  EXPECT_EQ(form.sync_clientdiff->Caption(), "slow: 02sec ");
  EXPECT_EQ(form.sync_serverdatetime->Caption(), "new: 15.03.2024 13:00:05");
  EXPECT_TRUE(form.QuitTimer->Enabled());
  EXPECT_EQ(sockets.open, 0);

  FakeSockets other;
  other.script = FakeSockets::Answer(kMarch15Count);
  FakeBackend otherBackend;
  WindowSystem otherWindows{otherBackend};
  TApplication otherApplication{otherWindows};
  FakeClock slow;
  slow.now = {March15At(13, 0, 2, 400), 3600};
  RunSystem timeProtocol{
      {other, counter, zone}, slow, time, German(), TimeServer({"time://[::1]:3737"})};
  TMainForm& viaTime = otherApplication.CreateForm<TMainForm>(timeProtocol);
  EXPECT_EQ(other.resolved, std::vector<std::string>{"::1"});
  EXPECT_EQ(other.ports, std::vector<std::uint16_t>{3737});
  EXPECT_EQ(viaTime.sync_clientdiff->Caption(), "slow: 02sec ");
}

// The Windows program has no usage errors: an argument that names no server is a host that
// cannot be found, reported as one, with the window at the corner.
TEST_F(SyncTest, AnArgumentThatNamesNoServerIsAHostThatIsNotFound) {
  for (const char* argument : {"ntp://time.example:99999", "http://time.example", "ntp://"}) {
    FakeSockets none;
    FakeBackend fresh;
    fresh.screenWidth = 1280;
    WindowSystem freshWindows{fresh};
    TApplication app{freshWindows};
    RunSystem given{{none, counter, zone}, clock, time, German(), TimeServer({argument})};
    TMainForm& form = app.CreateForm<TMainForm>(given);
    ASSERT_EQ(fresh.errorBoxes.size(), 1u) << argument;
    EXPECT_EQ(fresh.errorBoxes[0].text, "Socket-Fehler # 11001\r\nHost nicht gefunden.")
        << argument;
    EXPECT_TRUE(none.resolved.empty()) << argument;
    EXPECT_EQ(form.Left(), 1111) << argument;
    EXPECT_EQ(form.sync_clientdiff->Caption(), "Bitte warten ...") << argument;
  }
}

TEST_F(SyncTest, NoUsableAnswerLeavesTheClockAlone) {
  sockets.script = {FakeSockets::Bytes({0xE9, 0x9E}), FakeSockets::PeerClose()};
  TMainForm& form = Start();
  EXPECT_EQ(form.sync_clientdiff->Caption(), "Connection Error!");
  EXPECT_EQ(form.sync_olddatetime->Caption(), "");
  EXPECT_EQ(form.sync_serverdatetime->Caption(), "");
  EXPECT_EQ(clock.reads, 0);
  EXPECT_TRUE(clock.sets.empty());
  EXPECT_TRUE(form.QuitTimer->Enabled());
  EXPECT_EQ(sockets.open, 0);
}

TEST_F(SyncTest, ARefusedSetIsReportedInTheMiddleLine) {
  clock.allowSet = false;
  TMainForm& form = Start();
  EXPECT_EQ(form.sync_clientdiff->Caption(), "Error while setting time!");
  EXPECT_EQ(form.sync_olddatetime->Caption(), "");
  EXPECT_EQ(form.sync_serverdatetime->Caption(), "");
  EXPECT_EQ(clock.sets.size(), 1u);
  EXPECT_TRUE(form.QuitTimer->Enabled());
}

// The exchange fails: the run ends there, the report comes before any window is shown, and the
// window waits at the corner with its first texts.
TEST_F(SyncTest, ARaisedErrorEndsTheRunAndIsReported) {
  sockets.script = {FakeSockets::Silence()};
  TMainForm& form = Start();
  ASSERT_EQ(backend.errorBoxes.size(), 1u);
  EXPECT_EQ(backend.errorBoxes[0].caption, "Chronavo...");
  EXPECT_EQ(backend.errorBoxes[0].text, "Zeitüberschreitung beim Lesen.");
  EXPECT_FALSE(backend.errorBoxes[0].windowVisible);
  EXPECT_EQ(form.sync_clientdiff->Caption(), "Bitte warten ...");
  EXPECT_EQ(form.sync_olddatetime->Caption(), "");
  EXPECT_EQ(form.sync_serverdatetime->Caption(), "");
  EXPECT_FALSE(form.QuitTimer->Enabled());
  EXPECT_EQ(form.Left(), 1111);
  EXPECT_EQ(form.Top(), 0);
  EXPECT_TRUE(clock.sets.empty());
  EXPECT_EQ(sockets.open, 0);
  // The window that waits for the user takes the keyboard: Esc and Enter end its wait.
  EXPECT_TRUE(backend.created.takesFocus);
}

// What a screen reader says of the window: its lines that hold text, joined; while it waits after
// an error, also that the run failed and that a click closes it.
TEST_F(SyncTest, AScreenReaderHearsTheLinesAndWhyTheWindowWaits) {
  struct {
    const char* name;
    std::deque<FakeSockets::Step> script;
    AccessibleText heard;
  } const cases[] = {
      {"a set",
       FakeSockets::Answer(kMarch15Count),
       {"old: 15.03.2024 13:00:02, slow: 02sec, new: 15.03.2024 13:00:05", ""}},
      {"no usable answer",
       {FakeSockets::Bytes({0xE9}), FakeSockets::PeerClose()},
       {"Connection Error!", ""}},
      {"a failed exchange",
       {FakeSockets::Silence()},
       {"Bitte warten ...",
        "The clock was not set: the error message said why. A click on its middle or bottom "
        "line, or Esc or Enter, closes it."}},
  };
  for (const auto& c : cases) {
    FakeBackend fresh;
    WindowSystem freshWindows(fresh);
    TApplication freshApplication(freshWindows);
    sockets.script = c.script;
    freshApplication.CreateForm<TMainForm>(system);
    EXPECT_EQ(fresh.created.accessible, c.heard) << c.name;
  }
}

// With no timer left, enabling QuitTimer raises after the clock was set and the lines written.
TEST_F(SyncTest, NoTimerLeftIsReportedAfterTheLines) {
  backend.timersLeft = false;
  TMainForm& form = Start();
  ASSERT_EQ(backend.errorBoxes.size(), 1u);
  EXPECT_EQ(backend.errorBoxes[0].text, "Nicht genügend Timer verfügbar.");
  EXPECT_EQ(form.sync_clientdiff->Caption(), "slow: 02sec ");
  EXPECT_TRUE(form.QuitTimer->Enabled());
  EXPECT_EQ(clock.sets.size(), 1u);
}

}  // namespace
