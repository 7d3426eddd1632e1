// What the Linux program says on standard error beside a network error's German text.

#include "app/console.h"

#include <gtest/gtest.h>

#include "forms/application.h"
#include "net/error_codes.h"
#include "net/errors.h"

namespace {

// The lines a run said, each ending in a line break, as a stream holds them.
struct SaidLines final : ConsoleLines {
  // The two channels are kept apart so that a test can compare what was said and, separately,
  // require that nothing was shown.
  std::string shown, said;
  void Shown(const std::string& line) override { shown += line + "\n"; }
  void Said(const std::string& line) override { said += line + "\n"; }
};

// Codes with a reason and codes without one share the table, so a change that starts explaining
// every code fails here as surely as one that loses a reason.
TEST(NetworkErrorReason, NamesTheNameServicesFailures) {
  struct {
    int code;
    const char* reason;  // nullptr: the German text says it all
  } const cases[] = {
      {wsa::kTryAgain,
       "the time server's name could not be looked up (temporary failure in name resolution; is "
       "the network up?)"},
      {wsa::kNoRecovery,
       "the time server's name could not be looked up (non-recoverable failure in name "
       "resolution)"},
      {wsa::kNoData, "the time server's name has no address, neither IPv6 nor IPv4"},
      {wsa::kHostNotFound, nullptr},
      {wsa::kConnectionRefused, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> reason =
        NetworkErrorReason(EIdSocketError(c.code), ServerChoice::kTimeProtocol);
    // This asks whether the optional holds a value at all: a reason that is present but an empty
    // string would fail a nullptr row.
    if (c.reason == nullptr) {
      EXPECT_FALSE(reason) << c.code;
    } else {
      // The optional is compared directly, without being dereferenced. An empty one equals no
      // string, so a missing reason fails its row instead of reading a value that isn't there.
      EXPECT_EQ(reason, c.reason) << c.code;
    }
  }
  EXPECT_FALSE(NetworkErrorReason(EIdReadTimeout(), ServerChoice::kTimeProtocol));
  // Brackets hold an IPv6 address only.
  EIdSocketError bracketed(wsa::kHostNotFound);
  // The code is the one whose table row expects no reason. Only the host differs, so the brackets
  // alone must bring the reason about.
  bracketed.Host = "[localhost]";
  EXPECT_EQ(NetworkErrorReason(bracketed, ServerChoice::kTimeProtocol),
            "[localhost] holds no IPv6 address, the only thing brackets hold");
}

// A name whose every address failed: each address and how it ended, in the order tried, a
// name of one address too.
TEST(NetworkErrorReason, NamesEveryAddressTriedWhenNoneTookTheConnection) {
  // On its own this code gave no reason in the test above; with the host and the attempts filled
  // in, it must.
  EIdSocketError error(wsa::kConnectionRefused);
  error.Host = "time.example";
  // The two address families alternate and each attempt ends differently, so sorting the list,
  // grouping it by family or repeating the error's own code for each address would change the
  // expected text.
  error.Attempts = {{"2001:db8::1", wsa::kConnectionRefused},
                    {"192.0.2.1", wsa::kTimedOut},
                    {"2001:db8::2", wsa::kNetworkUnreachable},
                    {"192.0.2.2", wsa::kConnectionReset}};
  EXPECT_EQ(NetworkErrorReason(error, ServerChoice::kTimeProtocol),
            "none of time.example's addresses took the connection (2001:db8::1: refused; "
            "192.0.2.1: timed out; 2001:db8::2: network unreachable; 192.0.2.2: reset)");
  // The server choice changes one word only, "query" for "connection"; the list of attempts stays
  // the same.
  EXPECT_EQ(NetworkErrorReason(error, ServerChoice::kNtp),
            "none of time.example's addresses took the query (2001:db8::1: refused; "
            "192.0.2.1: timed out; 2001:db8::2: network unreachable; 192.0.2.2: reset)");
  EIdSocketError one(wsa::kConnectionRefused);
  one.Host = "v6-only.example";
  one.Attempts = {{"::1", wsa::kConnectionRefused}};
  EXPECT_EQ(NetworkErrorReason(one, ServerChoice::kTimeProtocol),
            "none of v6-only.example's addresses took the connection (::1: refused)");
}

// How each attempt ended, in a word or two: each of its own.
TEST(NetworkErrorReason, EveryWayAnAttemptEnds) {
  // The last row shows what a code without a phrase of its own gives: "socket error" and the
  // number, so the ending can still be looked up.
  struct {
    int error;
    const char* said;
  } const cases[] = {
      {wsa::kConnectionRefused, "refused"},
      {wsa::kTimedOut, "timed out"},
      {wsa::kNetworkUnreachable, "network unreachable"},
      {wsa::kHostUnreachable, "no route to host"},
      {wsa::kNetworkDown, "network down"},
      {wsa::kHostDown, "host down"},
      {wsa::kConnectionReset, "reset"},
      {wsa::kAddressFamilyNotSupported, "no such address family here"},
      {wsa::kAddressInUse, "no local port left"},
      {wsa::kTooManyOpenFiles, "no descriptor left"},
      {wsa::kConnectionAborted, "socket error 10053"},
  };
  for (const auto& c : cases) {
    EIdSocketError error(c.error);
    error.Host = "time.example";
    // The error and its single attempt carry the same code here, so this test can't tell which of
    // them the phrase comes from; the test with four different attempts does.
    error.Attempts = {{"192.0.2.1", c.error}};
    EXPECT_EQ(NetworkErrorReason(error, ServerChoice::kTimeProtocol),
              std::string("none of time.example's addresses took the connection (192.0.2.1: ") +
                  c.said + ")")
        << c.error;
  }
}

// Why there was no usable time, always; who answered, with -v.
TEST(PrintOutcomeNotes, TheReasonAndWithVerboseWhoAnswered) {
  using namespace std::chrono_literals;
  // The other NTP outcomes are copies of this one with one value changed. Its offset is 2600.4 ms
  // and its delay one nanosecond short of 1.5 ms, so "+2.600 s" and "0.001 s" both fail if the
  // text is rounded up, to 2.601 and 0.002.
  SyncOutcome ntp;
  ntp.answer = SyncOutcome::Answer{.address = "192.0.2.1",
                                   .ntp = true,
                                   .stratum = 2,
                                   .offset = 2'600'400'000ns,
                                   .delay = 1'499'999ns};
  SyncOutcome ahead = ntp;
  ahead.answer->offset = -20ms;
  SyncOutcome nearly = ntp;
  nearly.answer->offset = -400us;  // rounds to no millisecond: no sign of its own
  SyncOutcome timeProtocol;
  // With ntp left unset the line names the Time protocol and ends after the address: no stratum,
  // offset or delay.
  timeProtocol.answer = SyncOutcome::Answer{.address = "::1"};
  SyncOutcome retried = ntp;
  // The count appears in brackets after the address. The plain NTP rows leave requests alone and
  // expect no count.
  retried.answer->requests = 3;
  SyncOutcome nts = ntp;
  // The certificate has a line of its own, before the answer's, and like that one only with -v.
  nts.certificate = "subject CN=localhost, issuer CN=Test";
  SyncOutcome kiss;
  // This row runs without -v, since the reason for a missing answer must be said either way.
  kiss.result = SyncOutcome::kNoAnswer;
  kiss.whyNoAnswer = "192.0.2.1 refused the query (kiss code DENY)";
  struct {
    const char* name;
    const SyncOutcome& outcome;
    bool verbose;
    const char* said;
  } const cases[] = {
      {"NTP", ntp, true,
       "chronavo: NTP's answer came from 192.0.2.1: stratum 2, offset +2.600 s, delay 0.001 s\n"},
      {"NTP, the clock ahead", ahead, true,
       "chronavo: NTP's answer came from 192.0.2.1: stratum 2, offset -0.020 s, delay 0.001 s\n"},
      {"NTP, well within a millisecond", nearly, true,
       "chronavo: NTP's answer came from 192.0.2.1: stratum 2, offset +0.000 s, delay 0.001 s\n"},
      {"NTP without -v", ntp, false, ""},
      {"NTP after a retry", retried, true,
       "chronavo: NTP's answer came from 192.0.2.1 (3 requests): stratum 2, offset +2.600 s, "
       "delay 0.001 s\n"},
      {"NTS", nts, true,
       "chronavo: the server's certificate: subject CN=localhost, issuer CN=Test\n"
       "chronavo: NTP's answer came from 192.0.2.1: stratum 2, offset +2.600 s, delay 0.001 s\n"},
      {"NTS without -v: not a line", nts, false, ""},
      {"the Time protocol", timeProtocol, true,
       "chronavo: the Time protocol's answer came from ::1\n"},
      {"a kiss-o'-death", kiss, false, "chronavo: 192.0.2.1 refused the query (kiss code DENY)\n"},
  };
  for (const auto& c : cases) {
    SaidLines lines;
    PrintOutcomeNotes(lines, c.outcome, c.verbose);
    EXPECT_EQ(lines.said, c.said) << c.name;
    EXPECT_EQ(lines.shown, "") << c.name;
  }
}

// Where the Time protocol's connect was refused or timed out, that NTP may reach the host; not
// for NTP's own errors, nor for the Time protocol's other ones.
TEST(PrintReport, HintsAtNtpWherePort37DidNotTakeTheConnection) {
  struct {
    const char* name;
    // A reference keeps the exception's real type, which a std::exception held by value would
    // slice off. The temporaries in the table live as long as the array because braces initialise
    // an aggregate; give the struct a constructor and the references would dangle.
    const std::exception& error;
    const char* argument;
    const char* hint;  // the last line said, or nullptr for none
  } const cases[] = {
      {"refused", EIdSocketError(wsa::kConnectionRefused), "192.0.2.1",
       "chronavo: ntp://192.0.2.1 asks the same host over NTP (UDP port 123)"},
      {"timed out", EIdSocketError(wsa::kTimedOut), "time://[::1]:3737",
       "chronavo: ntp://[::1] asks the same host over NTP (UDP port 123)"},
      {"refused over NTP", EIdSocketError(wsa::kConnectionRefused), "ntp://192.0.2.1", nullptr},
      {"not found", EIdSocketError(wsa::kHostNotFound), "time.example", nullptr},
      {"silent after the connect", EIdReadTimeout(), "192.0.2.1", nullptr},
  };
  for (const auto& c : cases) {
    SaidLines lines;
    PrintReport(lines, c.error, ErrorReportText(c.error.what()), TimeServer({c.argument}));
    const std::string& said = lines.said;
    // The text ends in a line break, so the search starts one character before it. In "a\nb\n" it
    // starts at index 2, finds the break at 1 and leaves "b\n". With a single line rfind returns
    // npos, and npos + 1 is 0: the whole text.
    const std::string last = said.substr(said.rfind('\n', said.size() - 2) + 1);
    if (c.hint == nullptr) {
      EXPECT_EQ(said.find("ntp://"), std::string::npos) << c.name << ": " << said;
    } else {
      EXPECT_EQ(last, std::string(c.hint) + "\n") << c.name;
    }
  }
}

}  // namespace
