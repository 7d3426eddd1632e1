/*
 * Pins how a command line, or an argv already split, becomes a list of arguments, with a table of
 * cases for each. Both ways drop empty arguments, but the split keeps the program's name at the
 * front while ArgumentsOf leaves it out.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace {

using Parts = std::vector<std::string>;

// A quote switches quoting on or off even inside a word, so ti"me.exa"mple stays one argument.
// Control characters such as \x01 separate as blanks do, while the UTF-8 bytes of ö are kept.
TEST(SplitCommandLine, SeparatesQuotesAndSkipsEmptyPairs) {
  struct {
    const char* line;
    Parts parts;
  } const cases[] = {
      {"chronavo.exe", {"chronavo.exe"}},
      {"chronavo.exe time.example", {"chronavo.exe", "time.example"}},
      {"  chronavo.exe \t first  second third ", {"chronavo.exe", "first", "second", "third"}},
      {"\"C:\\Program Files\\chronavo.exe\" host", {"C:\\Program Files\\chronavo.exe", "host"}},
      {"prog \"time.example\"", {"prog", "time.example"}},
      {"prog ti\"me.exa\"mple", {"prog", "time.example"}},
      {"prog \"a b\"c", {"prog", "a bc"}},
      {"prog \"\" host", {"prog", "host"}},
      {"prog \"\"\"\"host", {"prog", "host"}},
      {"prog time.example:123", {"prog", "time.example:123"}},
      {"prog \x01host\x1f", {"prog", "host"}},
      {"prog h\xC3\xB6st", {"prog", "h\xC3\xB6st"}},
      {"prog \"unclosed quote", {"prog", "unclosed quote"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.parts) << c.line;
  }
}

TEST(ArgumentsOf, SkipsEmptyArgumentsAsTheSplitSkipsEmptyQuotes) {
  struct {
    std::vector<const char*> argv;
    Parts arguments;
  } const cases[] = {
      {{"chronavo"}, {}},
      {{"chronavo", "time.example"}, {"time.example"}},
      {{"chronavo", ""}, {}},
      {{"chronavo", "", "127.0.0.1"}, {"127.0.0.1"}},
      {{"chronavo", "", "", "a", "", "b"}, {"a", "b"}},
      {{"chronavo", " "}, {" "}},
  };
  for (const auto& c : cases) {
    // The vector has no closing null pointer, so the count must be exact.
    EXPECT_EQ(ArgumentsOf(static_cast<int>(c.argv.size()), c.argv.data()), c.arguments);
  }
  // The same arguments as a Windows command line give the same.
  EXPECT_EQ(SplitCommandLine("chronavo \"\" \"\" a \"\" b"), (Parts{"chronavo", "a", "b"}));
}

}  // namespace
