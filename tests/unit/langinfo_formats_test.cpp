#include "platform/posix/langinfo_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/posix/system.h"

namespace {

TEST(FormatsFromLanginfo, ReadsTheLocalesFormats) {
  struct {
    const char* name;
    LanginfoTexts texts;
    FormatSettings expected;
  } const cases[] = {
      {"de_DE",
       {"%d.%m.%Y", "%T", "", "", ""},
       {"dd/MM/yyyy", ".", ":", true, false, false, "am", "pm"}},
      {"en_US",
       {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"},
       {"MM/dd/yyyy", "/", ":", true, true, false, "AM", "PM"}},
      {"C",
       {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM"},
       {"MM/dd/yy", "/", ":", true, false, false, "AM", "PM"}},
      {"ISO", {"%F", "%T", "", "", ""}, {"yyyy/MM/dd", "-", ":", true, false, false, "am", "pm"}},
      {"ampm first, unpadded",
       {"%Y/%-m/%-d", "%p %l.%M.%S", "", "vorm.", "nachm."},
       {"yyyy/M/d", "/", ".", false, true, true, "vorm.", "nachm."}},
      {"24 h unpadded",
       {"%e-%m-%Y", "%k:%M:%S", "", "", ""},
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

// The user's real locales, as the C library has them; the test command generates both.
TEST(PosixFormatSettings, ComeFromTheUsersLocale) {
  struct {
    const char* locale;
    const char* pattern;
    const char* separator;
    bool twelveHour;
  } const cases[] = {
      {"de_DE.UTF-8", "dd/MM/yyyy", ".", false},
      {"en_US.UTF-8", "MM/dd/yyyy", "/", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(setenv("LC_ALL", c.locale, 1), 0);
    const FormatSettings got = PosixFormatSettings();
    EXPECT_EQ(got.ShortDatePattern, c.pattern) << c.locale;
    EXPECT_EQ(got.DateSeparator, c.separator) << c.locale;
    EXPECT_EQ(got.TwelveHour, c.twelveHour) << c.locale;
  }
  unsetenv("LC_ALL");
}
