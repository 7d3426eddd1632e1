#include "platform/posix/langinfo_formats.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatsFromLanginfo, ReadsTheLocalesFormats) {
  struct {
    const char* name;
    LanginfoTexts texts;
    FormatSettings expected;
  } const cases[] = {
      {"de_DE", {"%d.%m.%Y", "%T", "", "", ""},
       {"dd/MM/yyyy", ".", ":", true, false, false, "am", "pm"}},
      {"en_US", {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"},
       {"MM/dd/yyyy", "/", ":", true, true, false, "AM", "PM"}},
      {"C", {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM"},
       {"MM/dd/yy", "/", ":", true, false, false, "AM", "PM"}},
      {"ISO", {"%F", "%T", "", "", ""}, {"yyyy/MM/dd", "-", ":", true, false, false, "am", "pm"}},
      {"ampm first, unpadded", {"%Y/%-m/%-d", "%p %l.%M.%S", "", "vorm.", "nachm."},
       {"yyyy/M/d", "/", ".", false, true, true, "vorm.", "nachm."}},
      {"24 h unpadded", {"%e-%m-%Y", "%k:%M:%S", "", "", ""},
       {"d/MM/yyyy", "-", ":", false, false, false, "am", "pm"}},
  };
  for (const auto& c : cases) {
    const FormatSettings got = FormatsFromLanginfo(c.texts);
    EXPECT_EQ(got.ShortDatePattern, c.expected.ShortDatePattern) << c.name;
    EXPECT_EQ(got.DateSeparator, c.expected.DateSeparator) << c.name;
    EXPECT_EQ(got.TimeSeparator, c.expected.TimeSeparator) << c.name;
    EXPECT_EQ(got.HourLeadingZero, c.expected.HourLeadingZero) << c.name;
    EXPECT_EQ(got.TwelveHour, c.expected.TwelveHour) << c.name;
    EXPECT_EQ(got.AmPmBeforeTime, c.expected.AmPmBeforeTime) << c.name;
    EXPECT_EQ(got.AmText, c.expected.AmText) << c.name;
    EXPECT_EQ(got.PmText, c.expected.PmText) << c.name;
  }
}

}  // namespace
