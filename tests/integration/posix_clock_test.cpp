// The POSIX clock and zone, on the virtual clock of the preloaded shim, in Europe/Berlin.
// Never run without the shim: it sets the wall clock.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/clock.h"

namespace {

constexpr time_t kOct27At0030Utc = 1729989000;              // 2024-10-27 00:30 UTC, 02:30 CEST
constexpr time_t kOct27At0130Utc = kOct27At0030Utc + 3600;  // 02:30 CET, the hour repeated

class ShimClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("CHRONAVO_SHIM_LOG");
    if (dlsym(RTLD_DEFAULT, "chronavo_clock_shim_active") == nullptr || base == nullptr) {
      GTEST_SKIP() << "needs the clock shim preloaded";
    }
    // A log of this test's own: the tests may run side by side.
    log_ =
        std::string(base) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("CHRONAVO_SHIM_LOG", log_.c_str(), 1);
    std::remove(log_.c_str());
  }

  static void MoveVirtualClockTo(time_t utc) {
    const timespec target{utc, 0};
    ASSERT_EQ(clock_settime(CLOCK_REALTIME, &target), 0);
  }

  std::vector<std::string> Sets() const {
    std::vector<std::string> sets;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) sets.push_back(line);
    return sets;
  }

  std::string log_;
};

// Berlin, 27 October 2024: 02:00 to 03:00 comes twice, first in summer time, then in winter time.
TEST_F(ShimClockTest, ReadingsAndSetsKeepTheirOffsetInTheRepeatedHour) {
  struct {
    time_t now;
    std::int32_t offset;
    const char* set;
  } const cases[] = {
      {kOct27At0030Utc, 7200, "1729989010.250000000"},
      {kOct27At0130Utc, 3600, "1729992610.250000000"},
  };
  for (const auto& c : cases) {
    MoveVirtualClockTo(c.now);
    std::remove(log_.c_str());

    EXPECT_EQ(PosixZoneInformation().OffsetAt(c.now), c.offset);
    const LocalTime reading = PosixLocalClock().GetLocalTime();
    EXPECT_EQ(reading.fields.Hour, 2);
    EXPECT_EQ(reading.fields.Minute, 30);
    EXPECT_EQ(reading.fields.DayOfWeek, 0);
    EXPECT_EQ(reading.utcOffset, c.offset);

    // 02:30:10.250 local: in the hour's first pass it is 00:30:10.250 UTC, in its second
    // 01:30:10.250 UTC.
    const SystemTime fields{.Year = 2024,
                            .Month = 10,
                            .Day = 27,
                            .Hour = 2,
                            .Minute = 30,
                            .Second = 10,
                            .Milliseconds = 250};
    EXPECT_TRUE(PosixLocalClock().SetLocalTime({fields, c.offset}, reading));
    EXPECT_EQ(Sets(), std::vector<std::string>{c.set});
  }
}

// A zone whose offset has seconds (TZ rules allow them; some historic zones had them): the
// reading carries the whole offset, and a set undoes exactly the offset it is given.
TEST_F(ShimClockTest, OffsetsWithSecondsAreKeptWhole) {
  setenv("TZ", "XXX-5:45:59", 1);
  tzset();
  MoveVirtualClockTo(kOct27At0030Utc);
  std::remove(log_.c_str());
  EXPECT_EQ(PosixZoneInformation().OffsetAt(kOct27At0030Utc), 20759);
  const LocalTime reading = PosixLocalClock().GetLocalTime();
  EXPECT_EQ(reading.utcOffset, 20759);
  EXPECT_EQ(reading.fields.Hour * 3600 + reading.fields.Minute * 60 + reading.fields.Second,
            30 * 60 + 20759);
  // Set to the reading's fields, to the millisecond (the reading has the nanoseconds besides).
  EXPECT_TRUE(PosixLocalClock().SetLocalTime({reading.fields, reading.utcOffset}, reading));
  EXPECT_EQ(Sets(), std::vector<std::string>{"1729989000.000000000"});
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
}

TEST_F(ShimClockTest, RefusedSetsReportFalseAndSayWhy) {
  const LocalTime reading = PosixLocalClock().GetLocalTime();
  struct {
    const char* name;
    SystemTime fields;
    bool denied;  // the process lacks the right; the sandbox has no system bus to ask
    const char* logged;
    const char* said;
  } const cases[] = {
      {"a thirteenth month",
       {.Year = 2024, .Month = 13, .Day = 1},
       false,
       "",
       "chronavo: the clock was not set: the time to set, 2024-13-01 00:00:00.000, names no time "
       "of a calendar day\n"},
      {"30 February",
       {.Year = 2024, .Month = 2, .Day = 30},
       false,
       "",
       "chronavo: the clock was not set: the time to set, 2024-02-30 00:00:00.000, names no time "
       "of a calendar day\n"},
      {"hour 24",
       {.Year = 2024, .Month = 2, .Day = 1, .Hour = 24},
       false,
       "",
       "chronavo: the clock was not set: the time to set, 2024-02-01 24:00:00.000, names no time "
       "of a calendar day\n"},
      // A server may name 1968 (a count of 2^31): the kernel takes no time before 1970.
      {"a time before 1970",
       {.Year = 1968, .Month = 1, .Day = 20, .Hour = 3},
       false,
       "",
       "chronavo: the clock was not set: the system refused the time: Invalid argument\n"},
      {"no right",
       {.Year = 2024, .Month = 2, .Day = 1, .Hour = 12},
       true,
       "denied\n",
       "chronavo: the clock was not set: no system bus: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::remove(log_.c_str());
    if (c.denied) setenv("CHRONAVO_SHIM_DENY", "1", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(PosixLocalClock().SetLocalTime({c.fields, 0}, reading)) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said) << c.name;
    unsetenv("CHRONAVO_SHIM_DENY");
    std::string logged;
    for (const std::string& line : Sets()) logged += line + "\n";
    EXPECT_EQ(logged, c.logged) << c.name;
  }
}

// A zone that counts leap seconds reads the clock in one as second 60 (right/UTC: 23:59:60 on
// 31 December 2016). That is a moment like any other: the set from it goes ahead.
TEST_F(ShimClockTest, AReadingInALeapSecondIsAMoment) {
  setenv("TZ", "right/UTC", 1);
  tzset();
  MoveVirtualClockTo(1483228826);
  std::remove(log_.c_str());
  const LocalTime reading = PosixLocalClock().GetLocalTime();
  EXPECT_EQ(reading.fields.Second, 60);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(PosixLocalClock().SetLocalTime(
      {{.Year = 2017, .Month = 1, .DayOfWeek = 0, .Day = 1, .Second = 5}, 0}, reading));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Sets(), std::vector<std::string>{"1483228805.000000000"});
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
}

}  // namespace
