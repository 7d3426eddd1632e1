// The synchronisation on fakes, without a window: what it gives the three lines, and when it
// raises.

#include "sync/sync_clock.h"

#include <gtest/gtest.h>

#include "fake_system.h"
#include "platform/net/errors.h"

namespace {

class SyncClockTest : public ::testing::Test {
 protected:
  SyncClockTest() {
    zone.result = kZoneStandard;  // one hour east of UTC
    zone.info = {.Bias = -60};
    clock.now = March15At(13, 0, 2, 400);
    sockets.script = FakeSockets::Answer(kMarch15Count);
    formats.ShortDatePattern = "dd/MM/yyyy";
    formats.DateSeparator = ".";
    client.Host = "time.example";
  }

  FakeSockets sockets;
  FakeCounter counter;
  FakeZone zone;
  FakeClock clock;
  FormatSettings formats;
  TIdTime client{nullptr, {sockets, counter, zone}};
};

TEST_F(SyncClockTest, SetsTheClockAndWordsTheThreeLines) {
  const SyncOutcome outcome = SyncClock(client, clock, formats);
  ASSERT_EQ(clock.sets.size(), 1u);
  EXPECT_EQ(
      clock.sets[0],
      (SystemTime{.Year = 2024, .Month = 3, .DayOfWeek = 5, .Day = 15, .Hour = 13, .Second = 5}));
  EXPECT_EQ(outcome.oldDateTime, "old: 15.03.2024 13:00:02");
  EXPECT_EQ(outcome.clientDiff, "slow: 02sec ");
  EXPECT_EQ(outcome.serverDateTime, "new: 15.03.2024 13:00:05");
}

TEST_F(SyncClockTest, OutcomesWithoutASet) {
  struct {
    const char* name;
    std::deque<FakeSockets::Step> script;
    bool allowSet;
    const char* clientDiff;
    int reads;
    std::size_t sets;
  } const cases[] = {
      {"no usable answer",
       {FakeSockets::Bytes({0xE9, 0x9E}), FakeSockets::PeerClose()},
       true,
       "Connection Error!",
       0,
       0},
      {"a refused set", FakeSockets::Answer(kMarch15Count), false, "Error while setting time!", 1,
       1},
  };
  for (const auto& c : cases) {
    FakeClock fresh;
    fresh.now = clock.now;
    fresh.allowSet = c.allowSet;
    sockets.script = c.script;
    const SyncOutcome outcome = SyncClock(client, fresh, formats);
    EXPECT_EQ(outcome.clientDiff, c.clientDiff) << c.name;
    EXPECT_FALSE(outcome.oldDateTime) << c.name;
    EXPECT_FALSE(outcome.serverDateTime) << c.name;
    EXPECT_EQ(fresh.reads, c.reads) << c.name;
    EXPECT_EQ(fresh.sets.size(), c.sets) << c.name;
    EXPECT_EQ(fresh.now, clock.now) << c.name;
  }
}

TEST_F(SyncClockTest, AFailedExchangeIsRaisedAndTheClockLeftAlone) {
  sockets.script = {FakeSockets::Silence()};
  EXPECT_THROW(SyncClock(client, clock, formats), EIdReadTimeout);
  EXPECT_EQ(clock.reads, 0);
  EXPECT_TRUE(clock.sets.empty());
  EXPECT_EQ(sockets.open, 0);
}

}  // namespace
