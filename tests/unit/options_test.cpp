// The Linux program's command line, read as GNU programs read theirs.

#include "app/options.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

TEST(ParseOptions, ActionsAndArguments) {
  struct {
    Arguments given;
    StartOptions::Action action;
    Arguments arguments;
    const char* unknown;
  } const cases[] = {
      {{}, StartOptions::kRun, {}, ""},
      {{"time.example", "second"}, StartOptions::kRun, {"time.example", "second"}, ""},
      {{"--query"}, StartOptions::kQuery, {}, ""},
      {{"-q", "127.0.0.1"}, StartOptions::kQuery, {"127.0.0.1"}, ""},
      {{"127.0.0.1", "--query"}, StartOptions::kQuery, {"127.0.0.1"}, ""},
      {{"--no-window", "127.0.0.1"}, StartOptions::kNoWindow, {"127.0.0.1"}, ""},
      {{"-h"}, StartOptions::kHelp, {}, ""},
      {{"time.example", "--help"}, StartOptions::kHelp, {"time.example"}, ""},
      {{"-V", "--help"}, StartOptions::kVersion, {}, ""},
      {{"--help", "--version"}, StartOptions::kHelp, {}, ""},
      {{"--version"}, StartOptions::kVersion, {}, ""},
      {{"-qV"}, StartOptions::kVersion, {}, ""},
      {{"--set"}, StartOptions::kUnknownOption, {}, "--set"},
      {{"-q", "-x"}, StartOptions::kUnknownOption, {}, "-x"},
      {{"-q-"}, StartOptions::kUnknownOption, {}, "-"},
      // A letter of more than one byte is named whole.
      {{"-q\xC3\xBC"}, StartOptions::kUnknownOption, {}, "-\xC3\xBC"},
      // Only the first unknown letter, however many follow it: -qüä names -ü.
      {{"-q\xC3\xBC\xC3\xA4"}, StartOptions::kUnknownOption, {}, "-\xC3\xBC"},
      {{"-\xE2\x82\xACq"}, StartOptions::kUnknownOption, {}, "-\xE2\x82\xAC"},
      {{"--query", "--no-window"}, StartOptions::kConflictingOptions, {}, ""},
      {{"--no-window", "-q", "127.0.0.1"}, StartOptions::kConflictingOptions, {"127.0.0.1"}, ""},
      {{"--no-window", "-q", "--help"}, StartOptions::kHelp, {}, ""},
      {{"--", "-weird.example"}, StartOptions::kRun, {"-weird.example"}, ""},
      {{"-q", "--", "--help"}, StartOptions::kQuery, {"--help"}, ""},
      {{"-"}, StartOptions::kRun, {"-"}, ""},
      {{"-qv", "ntp://127.0.0.1"}, StartOptions::kQuery, {"ntp://127.0.0.1"}, ""},
      {{"--verbose", "--no-window"}, StartOptions::kNoWindow, {}, ""},
      {{"-vx"}, StartOptions::kUnknownOption, {}, "-x"},
      {{"ntp://127.0.0.1:99999"}, StartOptions::kNoServer, {"ntp://127.0.0.1:99999"}, ""},
      {{"-q", "http://x"}, StartOptions::kNoServer, {"http://x"}, ""},
      // Only the first argument names the server.
      {{"-q", "127.0.0.1", "http://x"}, StartOptions::kQuery, {"127.0.0.1", "http://x"}, ""},
  };
  for (const auto& c : cases) {
    const StartOptions options = ParseOptions(c.given);
    const std::string given = ::testing::PrintToString(c.given);
    EXPECT_EQ(options.action, c.action) << given;
    EXPECT_EQ(options.arguments, c.arguments) << given;
    EXPECT_EQ(options.unknownOption, c.unknown) << given;
  }
}

TEST(ParseOptions, VerboseAndWhatIsWrongWithTheServer) {
  EXPECT_FALSE(ParseOptions({"-q"}).verbose);
  EXPECT_TRUE(ParseOptions({"-q", "-v"}).verbose);
  EXPECT_TRUE(ParseOptions({"--verbose"}).verbose);
  const StartOptions bad = ParseOptions({"ntp://127.0.0.1:0"});
  EXPECT_EQ(bad.action, StartOptions::kNoServer);
  EXPECT_EQ(bad.server.choice.mistake, "bad port '0'");
  EXPECT_EQ(NoServerText("ntp://127.0.0.1:0", bad.server.choice.mistake),
            "chronavo: 'ntp://127.0.0.1:0' names no time server (bad port '0'); give HOST, "
            "time://HOST[:PORT], ntp://HOST[:PORT] or nts://HOST[:PORT]\n");
}

TEST(ParseOptions, TheServerIsTheFirstArgumentOrTheDefault) {
  EXPECT_EQ(ParseOptions({}).server.argument, "time.nist.gov");
  EXPECT_EQ(ParseOptions({"-q"}).server.choice.host, "time.nist.gov");
  const StartOptions given = ParseOptions({"--", "time.example:123", "second"});
  EXPECT_EQ(given.server.argument, "time.example:123");
  EXPECT_EQ(given.server.choice.host, "time.example:123");
  EXPECT_EQ(ParseOptions({"nts://time.example"}).server.choice.protocol, ServerChoice::kNts);
}

TEST(UsageText, ListsEveryOptionAndTheDefaultServer) {
  const std::string usage = UsageText();
  for (const char* part :
       {"-q, --query", "--no-window", "-v, --verbose", "-h, --help", "-V, --version",
        "time.nist.gov", "time://HOST[:PORT]", "ntp://HOST[:PORT]", "nts://HOST[:PORT]"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

}  // namespace
