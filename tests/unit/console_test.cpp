// What the Linux program says on standard error beside a network error's German text.

#include "app/console.h"

#include <gtest/gtest.h>

#include "platform/net/error_codes.h"
#include "platform/net/errors.h"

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
      {wsa::kNoData, "the time server's name has no IPv4 address, and the time is asked over IPv4"},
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

}  // namespace
