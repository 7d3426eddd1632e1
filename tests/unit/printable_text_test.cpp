// Texts from outside, as they may go to a terminal.

#include "base/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, ControlCharactersAndBrokenBytesAreShownEscaped) {
  struct {
    std::string_view given;
    const char* shown;
  } const cases[] = {
      {"Zeitüberschreitung, 午後, ok", "Zeitüberschreitung, 午後, ok"},
      {"red \x1b[31mtext\x1b[0m", "red \\x1B[31mtext\\x1B[0m"},
      {"two\nlines\r\tand a bell\a", "two\\nlines\\r\\tand a bell\\x07"},
      {std::string_view("padded\0\0", 8), "padded\\x00\\x00"},
      {"delete \x7f", "delete \\x7F"},
      {"C1 \xc2\x9b"
       "31m",
       "C1 \\xC2\\x9B31m"},  // CSI as one UTF-8 character
      {"APC's end \xc2\x9f, the last of C1", "APC's end \\xC2\\x9F, the last of C1"},
      {"unit\x1fseparator, the last of C0", "unit\\x1Fseparator, the last of C0"},
      {"no-break\xc2\xa0space", "no-break\xc2\xa0space"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xF4\\x90\\x80\\x80"},
      {"U+10FFFF \xf4\x8f\xbf\xbf", "U+10FFFF \xf4\x8f\xbf\xbf"},
      {"cut \xe5\x8d", "cut \\xE5\\x8D"},
      {"stray \x80 and overlong \xc0\xaf", "stray \\x80 and overlong \\xC0\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.given), c.shown) << c.shown;
}

}  // namespace
