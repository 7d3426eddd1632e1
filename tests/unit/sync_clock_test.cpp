// The synchronisation on fakes, without a window: what it gives the three lines, and when it
// raises.

#include "sync/sync_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fake_ntp.h"
#include "fake_system.h"
#include "net/errors.h"

namespace {

// The server's four bytes for a moment.
std::vector<unsigned char> CountOf(UnixSeconds moment) {
  const auto count = static_cast<std::uint32_t>(moment + 2208988800);  // seconds since 1900
  return {static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
          static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
}

// The clock's reading of a moment (milliseconds since 1970) in a zone offset.
LocalTime LocalAt(std::int64_t unixMs, std::int32_t utcOffset) {
  using namespace std::chrono;
  const sys_time<milliseconds> local{milliseconds{unixMs + std::int64_t{utcOffset} * 1000}};
  const sys_days date = floor<days>(local);
  const year_month_day ymd{date};
  const hh_mm_ss time{local - date};
  return {{.Year = static_cast<std::uint16_t>(static_cast<int>(ymd.year())),
           .Month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month())),
           .DayOfWeek = static_cast<std::uint16_t>(weekday{date}.c_encoding()),
           .Day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day())),
           .Hour = static_cast<std::uint16_t>(time.hours().count()),
           .Minute = static_cast<std::uint16_t>(time.minutes().count()),
           .Second = static_cast<std::uint16_t>(time.seconds().count()),
           .Milliseconds = static_cast<std::uint16_t>(time.subseconds().count())},
          utcOffset};
}

class SyncClockTest : public ::testing::Test {
 protected:
  SyncClockTest() {
    zone.offset = 3600;  // one hour east of UTC
    clock.now = {March15At(13, 0, 2, 400), 3600};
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
  EXPECT_EQ(outcome.result, SyncOutcome::kDone);
  ASSERT_EQ(clock.sets.size(), 1u);
  EXPECT_EQ(clock.sets[0].target, (LocalTime{March15At(13, 0, 5, 0), 3600}));
  // The reading the correction is taken against is the one the top line shows.
  EXPECT_EQ(clock.sets[0].reading, (LocalTime{March15At(13, 0, 2, 400), 3600}));
  EXPECT_EQ(outcome.oldDateTime, "old: 15.03.2024 13:00:02");
  EXPECT_EQ(outcome.clientDiff, "slow: 02sec ");
  EXPECT_EQ(outcome.serverDateTime, "new: 15.03.2024 13:00:05");
}

TEST_F(SyncClockTest, OutcomesWithoutASet) {
  struct {
    const char* name;
    std::deque<FakeSockets::Step> script;
    bool allowSet;
    SyncOutcome::Result result;
    const char* clientDiff;
    int reads;
    std::size_t sets;
  } const cases[] = {
      {"no usable answer",
       {FakeSockets::Bytes({0xE9, 0x9E}), FakeSockets::PeerClose()},
       true,
       SyncOutcome::kNoAnswer,
       "Connection Error!",
       0,
       0},
      {"a refused set", FakeSockets::Answer(kMarch15Count), false, SyncOutcome::kSetRefused,
       "Error while setting time!", 1, 1},
  };
  for (const auto& c : cases) {
    FakeClock fresh;
    fresh.now = clock.now;
    fresh.allowSet = c.allowSet;
    sockets.script = c.script;
    const SyncOutcome outcome = SyncClock(client, fresh, formats);
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(outcome.clientDiff, c.clientDiff) << c.name;
    EXPECT_FALSE(outcome.oldDateTime) << c.name;
    EXPECT_FALSE(outcome.serverDateTime) << c.name;
    EXPECT_EQ(fresh.reads, c.reads) << c.name;
    EXPECT_EQ(fresh.sets.size(), c.sets) << c.name;
    EXPECT_EQ(fresh.now, clock.now) << c.name;
  }
}

// Berlin in 2026: summer time from 29 March 01:00 UTC to 25 October 01:00 UTC. A clock stopped
// in one season and set in the other shows the new time in the offset of the new one, and is set
// with that offset; the offset line is the time that passed between the two.
TEST_F(SyncClockTest, AcrossAChangeOfSummerTimeTheNewTimeHasTheNewOffset) {
  constexpr UnixSeconds kSummerBegins = 1774746000, kSummerEnds = 1792890000;
  struct {
    const char* name;
    std::vector<unsigned char> count;
    LocalTime reading;
    bool summerAtTheReading;
    const char* oldLine;
    const char* offsetLine;
    const char* newLine;
    LocalTime target;
  } const cases[] = {
      {"a clock stopped in January, set on 1 July 12:00 UTC",
       {0xED, 0xEF, 0x7F, 0xC0},
       {{.Year = 2026, .Month = 1, .DayOfWeek = 6, .Day = 10, .Hour = 9}, 3600},
       false,
       "old: 10.01.2026 09:00:00",
       "slow: 172 d 04h ",
       "new: 01.07.2026 14:00:00",
       {{.Year = 2026, .Month = 7, .DayOfWeek = 3, .Day = 1, .Hour = 14}, 7200}},
      {"a clock stopped in July, set on 18 December 12:00 UTC",
       {0xEE, 0xCF, 0x9E, 0xC0},
       {{.Year = 2026, .Month = 7, .DayOfWeek = 3, .Day = 1, .Hour = 14}, 7200},
       true,
       "old: 01.07.2026 14:00:00",
       "slow: 170 d ",
       "new: 18.12.2026 13:00:00",
       {{.Year = 2026, .Month = 12, .DayOfWeek = 5, .Day = 18, .Hour = 13}, 3600}},
      // 01:30 UTC on the day summer time begins is 03:30; 02:30 does not exist that day.
      {"set on 29 March 01:30 UTC, half an hour into summer time",
       {0xED, 0x72, 0xFF, 0x18},
       {{.Year = 2026, .Month = 3, .DayOfWeek = 0, .Day = 29, .Hour = 1, .Minute = 59}, 3600},
       false,
       "old: 29.03.2026 01:59:00",
       "slow: 31min ",
       "new: 29.03.2026 03:30:00",
       {{.Year = 2026, .Month = 3, .DayOfWeek = 0, .Day = 29, .Hour = 3, .Minute = 30}, 7200}},
  };
  for (const auto& c : cases) {
    zone = {};
    zone.offset = c.summerAtTheReading ? 7200 : 3600;
    zone.changesAt = c.summerAtTheReading ? kSummerEnds : kSummerBegins;
    zone.offsetAfterChange = c.summerAtTheReading ? 3600 : 7200;
    FakeClock fresh;
    fresh.now = c.reading;
    sockets.script = FakeSockets::Answer(c.count);
    const SyncOutcome outcome = SyncClock(client, fresh, formats);
    EXPECT_EQ(outcome.oldDateTime, c.oldLine) << c.name;
    EXPECT_EQ(outcome.clientDiff, c.offsetLine) << c.name;
    EXPECT_EQ(outcome.serverDateTime, c.newLine) << c.name;
    ASSERT_EQ(fresh.sets.size(), 1u) << c.name;
    EXPECT_EQ(fresh.sets[0].target, c.target) << c.name;
    EXPECT_EQ(fresh.sets[0].reading, c.reading) << c.name;
  }
}

// The offset line is the clock's error, the time that passed from its reading to the server's
// time, however the zone's offset changed between the two: a clock 2.4 s off reads so on either
// side of a change of summer time, in every direction, as it reads far from one.
TEST_F(SyncClockTest, TheOffsetLineIsTheClocksErrorAcrossAChangeOfSummerTime) {
  struct Zone {
    const char* name;
    UnixSeconds change;
    std::int32_t before, after;  // seconds east of UTC
  };
  const Zone berlinAutumn{"Berlin, end of summer time", 1792890000, 7200, 3600};
  const Zone berlinSpring{"Berlin, start of summer time", 1774746000, 3600, 7200};
  const Zone newYorkAutumn{"New York, end of summer time", 1793512800, -14400, -18000};
  const Zone lordHowe{"Lord Howe, end of its half an hour of summer time", 1775314800, 39600,
                      37800};
  struct {
    const Zone& zone;
    int serverFromChange;   // seconds from the change to the server's time
    int clockMsFromServer;  // the clock's reading, milliseconds from the server's time
    const char* line;
  } const cases[] = {
      {berlinAutumn, -1, -2400, "slow: 02sec "}, {berlinAutumn, -1, 2400, "fast: 02sec "},
      {berlinAutumn, 1, -2400, "slow: 02sec "},  {berlinAutumn, 1, 2400, "fast: 02sec "},
      {berlinSpring, -1, -2400, "slow: 02sec "}, {berlinSpring, -1, 2400, "fast: 02sec "},
      {berlinSpring, 1, -2400, "slow: 02sec "},  {berlinSpring, 1, 2400, "fast: 02sec "},
      {newYorkAutumn, 5, -9500, "slow: 09sec "}, {lordHowe, 5, -9300, "slow: 09sec "},
  };
  for (const auto& c : cases) {
    const std::string row = std::string(c.zone.name) + ", server " +
                            std::to_string(c.serverFromChange) + " s from it, clock " +
                            std::to_string(c.clockMsFromServer) + " ms from the server";
    zone = {};
    zone.offset = c.zone.before;
    zone.changesAt = c.zone.change;
    zone.offsetAfterChange = c.zone.after;
    const UnixSeconds server = c.zone.change + c.serverFromChange;
    const std::int64_t clockMs = server * 1000 + c.clockMsFromServer;
    FakeClock fresh;
    fresh.now = LocalAt(clockMs, clockMs < c.zone.change * 1000 ? c.zone.before : c.zone.after);
    sockets.script = FakeSockets::Answer(CountOf(server));
    EXPECT_EQ(SyncClock(client, fresh, formats).clientDiff, c.line) << row;
  }

  // A clock stopped on 10 January at 08:00:00.4 UTC, set on 1 July at 12:00 UTC in Berlin:
  // 172 days, 3 hours, 59 minutes and 59.6 seconds slow.
  zone = {};
  zone.offset = 3600;
  zone.changesAt = berlinSpring.change;
  zone.offsetAfterChange = 7200;
  FakeClock stopped;
  stopped.now = LocalAt(1768032000400, 3600);
  sockets.script = FakeSockets::Answer(CountOf(1782907200));
  EXPECT_EQ(SyncClock(client, stopped, formats).clientDiff, "slow: 172 d 03h 59min 59sec ");
}

TEST_F(SyncClockTest, AFailedExchangeIsRaisedAndTheClockLeftAlone) {
  sockets.script = {FakeSockets::Silence()};
  EXPECT_THROW(SyncClock(client, clock, formats), EIdReadTimeout);
  EXPECT_EQ(clock.reads, 0);
  EXPECT_TRUE(clock.sets.empty());
  EXPECT_EQ(sockets.open, 0);
}

// Over NTP the new time is the clock's reading plus the server's offset, to the nanosecond the
// clock is read to; the lines are worded as for the Time protocol.
TEST_F(SyncClockTest, OverNtpTheClockIsSetToItsReadingPlusTheOffset) {
  FakeSocketTime time{sockets};
  TSntpClient ntp{nullptr, {sockets, clock, time, zone}};
  ntp.Host = "192.0.2.1";
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  sockets.datagramAnswers["192.0.2.1"] = NtpAnswer(clock.now, 2'600'123'456, 0);
  const SyncOutcome outcome = SyncClock(ntp, clock, formats);
  EXPECT_EQ(outcome.result, SyncOutcome::kDone);
  ASSERT_EQ(clock.sets.size(), 1u);
  EXPECT_EQ(clock.sets[0].target.fields, March15At(13, 0, 5, 0));
  EXPECT_EQ(clock.sets[0].target.utcOffset, 3600);
  EXPECT_NEAR(clock.sets[0].target.nanoseconds, 123'456, 1);  // NTP's unit is 2^-32 s
  EXPECT_EQ(clock.sets[0].reading, (LocalTime{March15At(13, 0, 2, 400), 3600}));
  EXPECT_EQ(outcome.oldDateTime, "old: 15.03.2024 13:00:02");
  EXPECT_EQ(outcome.clientDiff, "slow: 02sec ");
  EXPECT_EQ(outcome.serverDateTime, "new: 15.03.2024 13:00:05");
  ASSERT_TRUE(outcome.answer);
  EXPECT_TRUE(outcome.answer->ntp);
  EXPECT_EQ(outcome.answer->address, "192.0.2.1");
  EXPECT_EQ(outcome.answer->stratum, 2);
}

// A kiss-o'-death is no usable answer, with its reason; a refused set is worded as ever.
TEST_F(SyncClockTest, OverNtpOutcomesWithoutASet) {
  struct {
    const char* name;
    bool kiss;
    bool allowSet;
    SyncOutcome::Result result;
    const char* clientDiff;
    const char* why;
    std::size_t sets;
  } const cases[] = {
      {"a kiss-o'-death", true, true, SyncOutcome::kNoAnswer, "Connection Error!",
       "192.0.2.1 refused the query (kiss code RATE)", 0},
      {"a refused set", false, false, SyncOutcome::kSetRefused, "Error while setting time!", "", 1},
  };
  for (const auto& c : cases) {
    FakeClock fresh;
    fresh.now = clock.now;
    fresh.allowSet = c.allowSet;
    FakeSocketTime time{sockets};
    TSntpClient ntp{nullptr, {sockets, fresh, time, zone}};
    ntp.Host = "192.0.2.1";
    sockets.addresses = {FakeSockets::V4("192.0.2.1")};
    sockets.datagramAnswers["192.0.2.1"] =
        NtpAnswer(fresh.now, 2'600'000'000, 5, 2, 1, [kiss = c.kiss](NtpPacket& reply) {
          if (!kiss) return;
          reply.stratum = 0;
          reply.reference = 0x52415445;  // RATE
        });
    const SyncOutcome outcome = SyncClock(ntp, fresh, formats);
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(outcome.clientDiff, c.clientDiff) << c.name;
    EXPECT_EQ(outcome.whyNoAnswer, c.why) << c.name;
    EXPECT_FALSE(outcome.oldDateTime) << c.name;
    EXPECT_FALSE(outcome.serverDateTime) << c.name;
    EXPECT_EQ(fresh.sets.size(), c.sets) << c.name;
    EXPECT_EQ(fresh.now, clock.now) << c.name;
  }
}

// Berlin, 25 October 2026: the clock reads 02:59:58.5 in summer time, 2.5 s slow. The corrected
// time lies after the end of summer time, and so in winter's offset: 02:00:01.
TEST_F(SyncClockTest, OverNtpTheNewTimeHasTheOffsetOfItsMoment) {
  zone = {};
  zone.offset = 7200;
  zone.changesAt = 1792890000;
  zone.offsetAfterChange = 3600;
  FakeClock fresh;
  fresh.now = LocalAt(1792889998500, 7200);
  FakeSocketTime time{sockets};
  TSntpClient ntp{nullptr, {sockets, fresh, time, zone}};
  ntp.Host = "192.0.2.1";
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  sockets.datagramAnswers["192.0.2.1"] = NtpAnswer(fresh.now, 2'500'000'000, 0);
  const SyncOutcome outcome = SyncClock(ntp, fresh, formats);
  EXPECT_EQ(outcome.oldDateTime, "old: 25.10.2026 02:59:58");
  EXPECT_EQ(outcome.clientDiff, "slow: 02sec ");
  EXPECT_EQ(outcome.serverDateTime, "new: 25.10.2026 02:00:01");
  ASSERT_EQ(fresh.sets.size(), 1u);
  EXPECT_EQ(fresh.sets[0].target.utcOffset, 3600);
}

}  // namespace
