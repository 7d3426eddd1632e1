// The POSIX clock and zone, on the virtual clock of the preloaded shim, in Europe/Berlin.
// Never run without the shim: it sets the wall clock.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/system.h"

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

TEST_F(ShimClockTest, TheRepeatedHourIsSetWithTheOffsetInForce) {
  struct {
    time_t now;
    std::uint32_t zoneState;
    std::int32_t bias, daylightBias;
    const char* set;
  } const cases[] = {
      {kOct27At0030Utc, kZoneDaylight, -60, -60, "1729989010.250000000"},
      {kOct27At0130Utc, kZoneStandard, -60, 0, "1729992610.250000000"},
  };
  for (const auto& c : cases) {
    MoveVirtualClockTo(c.now);
    std::remove(log_.c_str());

    TimeZoneInformation info;
    EXPECT_EQ(PosixZoneInformation().GetTimeZoneInformation(info), c.zoneState);
    EXPECT_EQ(info.Bias, c.bias);
    EXPECT_EQ(info.DaylightBias, c.daylightBias);
    EXPECT_EQ(info.StandardBias, 0);

    const SystemTime local = PosixLocalClock().GetLocalTime();
    EXPECT_EQ(local.Hour, 2);
    EXPECT_EQ(local.Minute, 30);
    EXPECT_EQ(local.DayOfWeek, 0);

    // 02:30:10.250 local: in the hour's first pass it is 00:30:10.250 UTC, in its second
    // 01:30:10.250 UTC.
    EXPECT_TRUE(PosixLocalClock().SetLocalTime({.Year = 2024,
                                                .Month = 10,
                                                .Day = 27,
                                                .Hour = 2,
                                                .Minute = 30,
                                                .Second = 10,
                                                .Milliseconds = 250}));
    EXPECT_EQ(Sets(), std::vector<std::string>{c.set});
  }
}

TEST_F(ShimClockTest, ARefusedSetAndImpossibleFieldsReportFalse) {
  EXPECT_FALSE(PosixLocalClock().SetLocalTime({.Year = 2024, .Month = 13, .Day = 1}));
  EXPECT_FALSE(PosixLocalClock().SetLocalTime({.Year = 2024, .Month = 2, .Day = 30}));
  EXPECT_FALSE(PosixLocalClock().SetLocalTime({.Year = 2024, .Month = 2, .Day = 1, .Hour = 24}));
  EXPECT_TRUE(Sets().empty());
  setenv("CHRONAVO_SHIM_DENY", "1", 1);
  EXPECT_FALSE(PosixLocalClock().SetLocalTime({.Year = 2024, .Month = 2, .Day = 1, .Hour = 12}));
  unsetenv("CHRONAVO_SHIM_DENY");
  EXPECT_EQ(Sets(), std::vector<std::string>{"denied"});
}

}  // namespace
