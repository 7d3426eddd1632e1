// The Linux program's date and time formats, read from the C library's locale: as data, and
// against glibc's own strftime of the same moment in locales that the test builds itself.

#include "platform/linux/langinfo_formats.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/linux/formats.h"
#include "sync/datetime.h"
#include "sync/datetime_text.h"

namespace {

// Friday, 18 December 2026, 18:17:33 local time.
const TDateTime kMoment = SystemTimeToDateTime(
    {.Year = 2026, .Month = 12, .DayOfWeek = 5, .Day = 18, .Hour = 18, .Minute = 17, .Second = 33});
const std::tm kMomentFields = {.tm_sec = 33,
                               .tm_min = 17,
                               .tm_hour = 18,
                               .tm_mday = 18,
                               .tm_mon = 11,
                               .tm_year = 126,
                               .tm_wday = 5,
                               .tm_yday = 351,
                               .tm_isdst = 0,
                               .tm_gmtoff = 0,
                               .tm_zone = "UTC"};

TEST(FormatsFromLanginfo, ReadsTheSettingsOfTheFormats) {
  struct {
    const char* name;
    LanginfoTexts texts;
    FormatSettings expected;
    const char* shown;  // the moment's date and time (names not given: the default ones)
  } const cases[] = {
      {"de_DE",
       {"%d.%m.%Y", "%T", "", "", ""},
       {"dd/MM/yyyy", ".", ":", ":", "", true, false, false, "am", "pm"},
       "18.12.2026 18:17:33"},
      {"en_US",
       {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"},
       {"MM/dd/yyyy", "/", ":", ":", "", true, true, false, "AM", "PM"},
       "12/18/2026 06:17:33 PM"},
      // The C library's own 12-hour format where the locale gives none (gd_GB, hy_AM, sm_WS).
      {"gd_GB",
       {"%d/%m/%y", "%r", "", "m", "f"},
       {"dd/MM/yy", "/", ":", ":", "", true, true, false, "m", "f"},
       "18/12/26 06:17:33 f"},
      {"C",
       {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM"},
       {"MM/dd/yy", "/", ":", ":", "", true, false, false, "AM", "PM"},
       "12/18/26 18:17:33"},
      {"ISO",
       {"%F", "%T", "", "", ""},
       {"yyyy/MM/dd", "-", ":", ":", "", true, false, false, "am", "pm"},
       "2026-12-18 18:17:33"},
      {"ampm first, unpadded",
       {"%Y/%-m/%-d", "%p %l.%M.%S", "", "vorm.", "nachm."},
       {"yyyy/M/d", "/", ".", ".", "", false, true, true, "vorm.", "nachm."},
       "2026/12/18 nachm. 6.17.33"},
      {"24 h unpadded",
       {"%e-%m-%Y", "%k:%M:%S", "", "", ""},
       {"d/MM/yyyy", "-", ":", ":", "", false, false, false, "am", "pm"},
       "18-12-2026 18:17:33"},
      // A sign after each field, not the hour's sign for the minutes.
      {"ja_JP",
       {"%Y年%m月%d日", "%H時%M分%S秒", "", "", ""},
       {"yyyy/MM月dd日", "年", "時", "分", "秒", true, false, false, "am", "pm"},
       "2026年12月18日 18時17分33秒"},
      // The AM/PM text first; the zone's name and the blank before it are left out.
      {"zh_HK",
       {"%Y年%m月%d日 %A", "%p %I時%M分%S秒 %Z", "", "上午", "下午"},
       {"yyyy/MM月dd日 dddd", "年", "時", "分", "秒", true, true, true, "上午", "下午"},
       "2026年12月18日 Friday 下午 06時17分33秒"},
      {"en_PH",
       {"%A, %d %B, %Y", "%I:%M:%S %p %Z", "", "AM", "PM"},
       {"dddd/ dd MMMM/ yyyy", ",", ":", ":", "", true, true, false, "AM", "PM"},
       "Friday, 18 December, 2026 06:17:33 PM"},
      // Text before the hour is left out, and minutes without seconds keep one separator.
      {"nb_NO",
       {"%d. %b %Y", "kl. %H.%M %z", "", "", ""},
       {"dd/ MMM yyyy", ".", ".", ".", "", true, false, false, "am", "pm"},
       "18. Dec 2026 18.17.33"},
      // Letters of the pattern in the locale's text are quoted; names of days and months kept.
      {"eu_ES",
       {"%a, %Y.eko %bren %da", "%T", "", "", ""},
       {"ddd/ yyyy.eko MMMren dda", ",", ":", ":", "", true, false, false, "am", "pm"},
       "Fri, 2026.eko Decren 18a 18:17:33"},
      {"mt_MT",
       {"%A, %d ta %b, %Y", "%H:%M:%S %Z", "", "", ""},
       {"dddd/ dd ta MMM/ yyyy", ",", ":", ":", "", true, false, false, "am", "pm"},
       "Friday, 18 ta Dec, 2026 18:17:33"},
      // An era's year is the calendar's year; a century before a two-digit year, the whole year.
      {"th_TH",
       {"%d/%m/%Ey", "%H:%M:%S", "", "", ""},
       {"dd/MM/yyyy", "/", ":", ":", "", true, false, false, "am", "pm"},
       "18/12/2026 18:17:33"},
      {"my_MM",
       {"%OC%Oy %b %Od %A", "%OI:%OM:%OS %p", "", "", ""},
       {"yyyy/MMM/dd/dddd", " ", ":", ":", "", true, true, false, "am", "pm"},
       "2026 Dec 18 Friday 06:17:33 pm"},
      {"quotes and pattern letters as text",
       {"%d'%m\"%Y dy", "%T", "", "", ""},
       {"dd/MM'\"'yyyy \"d\"\"y\"", "'", ":", ":", "", true, false, false, "am", "pm"},
       "18'12\"2026 dy 18:17:33"},
  };
  for (const auto& c : cases) {
    const FormatSettings got = FormatsFromLanginfo(c.texts);
    EXPECT_EQ(DateText(kMoment, got) + " " + TimeText(kMoment, got), c.shown) << c.name;
    EXPECT_EQ(got.ShortDatePattern, c.expected.ShortDatePattern) << c.name;
    EXPECT_EQ(got.DateSeparator, c.expected.DateSeparator) << c.name;
    EXPECT_EQ(got.TimeSeparator, c.expected.TimeSeparator) << c.name;
    EXPECT_EQ(got.SecondsSeparator, c.expected.SecondsSeparator) << c.name;
    EXPECT_EQ(got.TimeSuffix, c.expected.TimeSuffix) << c.name;
    EXPECT_EQ(got.HourLeadingZero, c.expected.HourLeadingZero) << c.name;
    EXPECT_EQ(got.TwelveHour, c.expected.TwelveHour) << c.name;
    EXPECT_EQ(got.AmPmBeforeTime, c.expected.AmPmBeforeTime) << c.name;
    EXPECT_EQ(got.AmText, c.expected.AmText) << c.name;
    EXPECT_EQ(got.PmText, c.expected.PmText) << c.name;
  }
}

// What the C library itself writes for the moment, in the locale LC_ALL names.
std::string Strftime(nl_item format) {
  const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> locale(
      newlocale(LC_ALL_MASK, "", nullptr), &freelocale);
  if (!locale) return "(no such locale)";
  char text[256];
  const std::size_t length = strftime_l(text, sizeof text, nl_langinfo_l(format, locale.get()),
                                        &kMomentFields, locale.get());
  return {text, length};
}

struct Shown {
  std::string date, time;
};

Shown ShownIn(const std::string& locale) {
  setenv("LC_ALL", locale.c_str(), 1);
  const FormatSettings formats = PosixFormatSettings();
  return {DateText(kMoment, formats), TimeText(kMoment, formats)};
}

// Locales built by the test itself with localedef into a folder of its own, so that the table
// does not depend on which locales the machine has generated. The tests of this table run as
// processes of their own, side by side: the first builds, under a lock, and the others find the
// folder made.
class LocaleTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path folder = CHRONAVO_TEST_LOCALES;
    std::filesystem::create_directories(folder);
    std::string made, builds;
    for (const auto& [name, charset] : kBuilt) {
      const std::string locale = std::string(name) + "." + charset;
      made += locale + "\n";
      // Into the folder, by path: localedef installs a bare name into the machine's own archive.
      builds += "localedef -i " + std::string(name) + " -f " + charset + " \"" +
                (folder / locale).string() + "\" 2>/dev/null & ";
    }
    const int lock = open((folder / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::ifstream in(folder / "made");
    if (std::string({std::istreambuf_iterator<char>(in), {}}) != made) {
      ASSERT_EQ(std::system((builds + "wait").c_str()), 0);
      std::ofstream(folder / "made") << made;
    }
    close(lock);
    setenv("LOCPATH", CHRONAVO_TEST_LOCALES, 1);
  }
  static void TearDownTestSuite() {
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
  }

  static constexpr std::pair<const char*, const char*> kBuilt[] = {
      {"ar_SA", "UTF-8"},
      {"bo_CN", "UTF-8"},
      {"de_DE", "UTF-8"},
      {"en_PH", "UTF-8"},
      {"en_US", "UTF-8"},
      {"eu_ES", "UTF-8"},
      {"fa_IR", "UTF-8"},
      {"gd_GB", "UTF-8"},
      {"is_IS", "UTF-8"},
      {"ja_JP", "UTF-8"},
      {"ko_KR", "UTF-8"},
      {"lv_LV", "UTF-8"},
      {"mt_MT", "UTF-8"},
      {"my_MM", "UTF-8"},
      {"nb_NO", "UTF-8"},
      {"nn_NO", "UTF-8"},
      {"ps_AF", "UTF-8"},
      {"ta_IN", "UTF-8"},
      {"th_TH", "UTF-8"},
      {"zh_CN", "UTF-8"},
      {"is_IS", "ISO-8859-1"},
      // A character set that keeps state, and one that iconv has no converter for.
      {"ta_IN", "TSCII"},
      {"is_IS", "NEXTSTEP"},
  };
};

// Where the date text can hold what strftime writes, it writes the same: every field, in the
// locale's order, with the locale's names and the text between them.
TEST_F(LocaleTable, TheDateIsTheOneTheCLibraryWrites) {
  for (const char* locale :
       {"ar_SA.UTF-8", "bo_CN.UTF-8", "de_DE.UTF-8", "en_PH.UTF-8", "en_US.UTF-8", "eu_ES.UTF-8",
        "is_IS.UTF-8", "ja_JP.UTF-8", "ko_KR.UTF-8", "lv_LV.UTF-8", "mt_MT.UTF-8", "nb_NO.UTF-8",
        "nn_NO.UTF-8", "ps_AF.UTF-8", "zh_CN.UTF-8"}) {
    const Shown shown = ShownIn(locale);
    EXPECT_EQ(shown.date, Strftime(D_FMT)) << locale;
  }
}

// Where it cannot: the year of an era, and alternative digits. The fields are the C library's,
// in its order; the year is the calendar's and the digits are plain ones.
TEST_F(LocaleTable, EraYearsAndOtherDigitsAsPlainNumbers) {
  struct {
    const char* locale;
    const char* cLibrary;  // what strftime writes, for the reader
    const char* date;
  } const cases[] = {
      {"th_TH.UTF-8", "18/12/2569", "18/12/2026"},
      {"fa_IR.UTF-8", "۲۶/۱۲/۱۸", "26/12/18"},
      {"my_MM.UTF-8", "၂၀၂၆ ဒီ ၁၈ သောကြာ", "2026 ဒီ 18 သောကြာ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownIn(c.locale).date, c.date) << c.locale;
    EXPECT_EQ(Strftime(D_FMT), c.cLibrary) << c.locale;
  }
}

// The time keeps the locale's text after each field; text before the hour and the zone are
// left out.
TEST_F(LocaleTable, TheTimeKeepsTheTextAfterEachField) {
  struct {
    const char* locale;
    const char* time;
  } const cases[] = {
      {"de_DE.UTF-8", "18:17:33"},     {"en_US.UTF-8", "06:17:33 PM"},
      {"ja_JP.UTF-8", "18時17分33秒"}, {"ko_KR.UTF-8", "18시 17분 33초"},
      {"zh_CN.UTF-8", "18时17分33秒"}, {"nb_NO.UTF-8", "18.17.33"},
      {"en_PH.UTF-8", "06:17:33 PM"},  {"bo_CN.UTF-8", "18ཀསར་མ17ཀསར་ཆ33"},
      {"ar_SA.UTF-8", "18:17:33"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownIn(c.locale).time, c.time) << c.locale;
}

// A locale that keeps its texts in another character set: shown in UTF-8, as the window takes
// them.
TEST_F(LocaleTable, TextsOfOtherCharacterSetsAreShownInUtf8) {
  EXPECT_EQ(ShownIn("is_IS.ISO-8859-1").date, "fös 18.des 2026");
  EXPECT_EQ(ShownIn("is_IS.UTF-8").date, "fös 18.des 2026");
}

// A character set that keeps state holds a character back until the converter is told that the
// text is over: the PM text's last sign is there all the same.
TEST_F(LocaleTable, ACharacterSetThatKeepsStateLosesNoCharacter) {
  EXPECT_EQ(ShownIn("ta_IN.UTF-8").time, "மாலை 06:17:33");
  EXPECT_EQ(ShownIn("ta_IN.TSCII").time, "மாலை 06:17:33");
}

// Without a converter for the locale's character set, the texts are still UTF-8: the locale's
// own where they are ASCII, the C locale's where they are not.
TEST_F(LocaleTable, ACharacterSetWithoutAConverterStillGivesUtf8) {
  EXPECT_EQ(ShownIn("is_IS.NEXTSTEP").date, "Fri 18.des 2026");
}

// Where the locale's time format is the 12-hour one and gives none of its own, the C library's:
// the time is what strftime writes.
TEST_F(LocaleTable, AnEmptyTwelveHourFormatIsTheCLibrarysOwn) {
  EXPECT_EQ(ShownIn("gd_GB.UTF-8").time, "06:17:33 f");
  EXPECT_EQ(Strftime(T_FMT), "06:17:33 f");
}

// Every locale this machine has: a date with its day, month and year, and no empty field.
TEST(PosixFormatSettings, EveryLocaleOfTheMachineShowsTheWholeDate) {
  const std::unique_ptr<FILE, decltype(&pclose)> list(popen("locale -a", "r"), &pclose);
  ASSERT_TRUE(list);
  std::vector<std::string> locales;
  for (char line[256]; std::fgets(line, sizeof line, list.get()) != nullptr;) {
    locales.emplace_back(line, std::strcspn(line, "\n"));
  }
  ASSERT_FALSE(locales.empty());
  for (const std::string& locale : locales) {
    const Shown shown = ShownIn(locale);
    const std::string reference = Strftime(D_FMT);
    const std::string format = nl_langinfo(D_FMT);
    if (format.find("%E") == std::string::npos && format.find("%O") == std::string::npos) {
      EXPECT_EQ(shown.date, reference) << locale;
    }
    EXPECT_NE(shown.date.find("18"), std::string::npos) << locale << ": " << shown.date;
    EXPECT_NE(shown.date.find("26"), std::string::npos) << locale << ": " << shown.date;
    // No field left empty between its separators, none at either end.
    EXPECT_FALSE(std::regex_search(shown.date, std::regex("^[ .,/-]|[ .,/-]$|[.,/-] ?[.,/-]")))
        << locale << ": " << shown.date;
  }
  unsetenv("LC_ALL");
}

}  // namespace
