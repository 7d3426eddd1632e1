#include "sync/offset_text.h"
#include "sync/zero_pad.h"

#include <gtest/gtest.h>

namespace {

// New is 2004-03-15 12:00:05.000 local time in every row; old is the clock's reading before the
// set, as the double that reading gives.
constexpr double kNew = 38061.50005787037;

struct OffsetCase {
  const char* reading;
  double oldTime;
  const char* line;
};

const OffsetCase kOffsetCases[] = {
    {"12:00:04.600, 0.4 s behind", 38061.50005324074, "+/- 0 sec"},
    {"12:00:05.400, 0.4 s ahead", 38061.5000625, "+/- 0 sec"},
    {"12:00:04.000, 1 s behind", 38061.5000462963, "+/- 0 sec"},
    {"12:00:06.000, 1 s ahead", 38061.500069444446, "fast: 01sec "},
    {"12:00:03.800, 1.2 s behind", 38061.50004398148, "slow: 01sec "},
    {"12:01:04.900, 59.9 s ahead", 38061.50075115741, "fast: 59sec "},
    {"11:49:34.800, 10 min 30.2 s behind", 38061.49276388889, "slow: 10min 30sec "},
    {"12:12:05.500, 12 min 0.5 s ahead", 38061.50839699074, "fast: 12min "},
    {"11:00:05.000, 1 h behind", 38061.458391203705, "slow: 59min 59sec "},
    {"11:00:04.500, 1 h 0.5 s behind", 38061.45838541666, "slow: 01h "},
    {"10:59:59.500, 1 h 5.5 s behind", 38061.458327546294, "slow: 01h 05sec "},
    {"03-14 11:00:05.000, 25 h behind", 38060.458391203705, "slow: 1 d 59min 59sec "},
    {"03-14 11:00:04.700, 25 h 0.3 s behind", 38060.45838773148, "slow: 1 d 01h "},
    {"03-14 12:00:05.000, 1 day behind", 38060.50005787037, "slow: 1 d "},
    {"03-16 12:00:05.000, 1 day ahead", 38062.50005787037, "fast: 1 d "},
    {"03-13 12:00:03.500, 2 days 1.5 s behind", 38059.50004050926, "slow: 2 d 01sec "},
    {"2003-02-09 12:00:05.000, 400 days behind", 37661.50005787037, "slow: 400 d "},
    {"2003-02-09 09:57:00.500, 400 d 2 h 3 min 4.5 s behind", 37661.41458912037,
     "slow: 400 d 02h 03min 04sec "},
};

TEST(OffsetText, WorkedExamples) {
  for (const auto& c : kOffsetCases) {
    EXPECT_EQ(OffsetText(c.oldTime, kNew), c.line) << c.reading;
  }
}

TEST(OffsetText, ExchangingOldAndNewChangesOnlyThePrefix) {
  for (const auto& c : kOffsetCases) {
    const std::string forward = OffsetText(c.oldTime, kNew);
    const std::string backward = OffsetText(kNew, c.oldTime);
    if (forward == "+/- 0 sec") {
      EXPECT_EQ(backward, forward) << c.reading;
      continue;
    }
    ASSERT_EQ(forward.substr(6), backward.substr(6)) << c.reading;
    EXPECT_NE(forward.substr(0, 6), backward.substr(0, 6)) << c.reading;
  }
}

// The minutes product rounds up to a whole minute while the seconds product stays below it: the
// seconds piece comes out at -1 and is left out, nothing is carried.
TEST(OffsetText, PiecesAreNeitherClampedNorCarried) {
  EXPECT_EQ(OffsetText(32875.932916819045, 38830.10236126349), "slow: 5954 d 04h 04min ");
}

TEST(WholeUnits, AreTheSameInEitherOrder) {
  const double a = 37661.41458912037;
  EXPECT_EQ(WholeDays(kNew, a), 400);
  EXPECT_EQ(WholeHours(kNew, a), 400 * 24 + 2);
  EXPECT_EQ(WholeMinutes(kNew, a), (400 * 24 + 2) * 60 + 3);
  EXPECT_EQ(WholeSeconds(kNew, a), ((400 * 24 + 2) * 60 + 3) * 60 + 4);
  EXPECT_EQ(WholeDays(a, kNew), WholeDays(kNew, a));
  EXPECT_EQ(WholeHours(a, kNew), WholeHours(kNew, a));
  EXPECT_EQ(WholeMinutes(a, kNew), WholeMinutes(kNew, a));
  EXPECT_EQ(WholeSeconds(a, kNew), WholeSeconds(kNew, a));
}

TEST(ZeroPad, PadsInFrontOfTheSign) {
  struct {
    int value;
    int width;
    const char* text;
  } const cases[] = {
      {5, 2, "05"}, {123, 2, "123"}, {0, 2, "00"}, {-5, 2, "-5"}, {-5, 3, "0-5"}, {7, 0, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZeroPad(c.value, static_cast<std::uint8_t>(c.width)), c.text)
        << c.value << " to " << c.width;
  }
}

}  // namespace
