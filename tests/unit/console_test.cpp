// What the Linux program says on standard error beside a network error's German text.

#include "app/console.h"

#include <gtest/gtest.h>

#include "net/error_codes.h"
#include "net/errors.h"

namespace {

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
    const std::optional<std::string> reason = NetworkErrorReason(EIdSocketError(c.code));
    if (c.reason == nullptr) {
      EXPECT_FALSE(reason) << c.code;
    } else {
      EXPECT_EQ(reason, c.reason) << c.code;
    }
  }
  EXPECT_FALSE(NetworkErrorReason(EIdReadTimeout()));
}

// A name whose every address failed: each address and how it ended, in the order tried.
TEST(NetworkErrorReason, NamesEveryAddressTriedWhenNoneAnswered) {
  EIdSocketError error(wsa::kConnectionRefused);
  error.Host = "time.example";
  error.Attempts = {{"2001:db8::1", wsa::kConnectionRefused},
                    {"192.0.2.1", wsa::kTimedOut},
                    {"2001:db8::2", wsa::kNetworkUnreachable},
                    {"192.0.2.2", wsa::kConnectionReset}};
  EXPECT_EQ(NetworkErrorReason(error),
            "no address of time.example answered (2001:db8::1: refused; 192.0.2.1: timed out; "
            "2001:db8::2: network unreachable; 192.0.2.2: reset)");
}

}  // namespace
