// The NTP client over NTS on fakes: the key exchange's limits and deadline, a cookie for every
// request, what a reply must carry, a NAK that anyone could forge, and the certificate's dates
// judged at the server's time.

#include <gtest/gtest.h>

#include <set>

#include "fake_nts.h"
#include "net/errors.h"
#include "timeproto/sntp_client.h"

namespace {

using Kind = NtsReplyKind;

// The clock reads 2024-03-15 12:00:02.400 UTC whenever it is read; the server is 2.6 s ahead.
const LocalTime kReading{March15At(12, 0, 2, 400), 0};
constexpr std::int64_t kAheadNs = 2'600'000'000;
const std::int64_t kServerSeconds = UnixNanosecondsOf(kReading) / 1'000'000'000 + 2;
// This program's build, a year before.
const std::int64_t kBuilt = kServerSeconds - 365 * 86400;

class SntpNtsTest : public ::testing::Test {
 protected:
  SntpNtsTest() {
    sockets.addresses = {FakeSockets::V4("192.0.2.1")};
    clock.now = kReading;
    client.Host = "time.example";
    client.Port = 4460;
    client.BuildDate = kBuilt;
    client.Nts = [this] { return NtsSystem{tls, aes, counter, synchronised}; };
  }
  FakeSockets::Answering Replies(std::vector<std::pair<int, Kind>> replies) {
    return NtsAnswer(aes, tls.serverToClient, kReading, kAheadNs, std::move(replies));
  }
  // The query's error, or "" when it came to an end without one.
  std::string Query() {
    try {
      answered = client.Query();
    } catch (const EIdException& error) {
      whatCameBack = error.WhatCameBack;
      return error.Message;
    }
    return "";
  }
  std::vector<Bytes> CookiesSent() const {
    std::vector<Bytes> cookies;
    for (const FakeSockets::Sent& sent : sockets.datagrams) {
      cookies.push_back(FieldOf(sent.bytes, kCookieField).value_or(Bytes{}));
    }
    return cookies;
  }

  FakeSockets sockets;
  FakeSocketTime time{sockets};
  FakeZone zone;
  FakeClock clock;
  FakeCounter counter;
  ToyAes aes;
  FakeTls tls{sockets};
  bool synchronised = false;
  TSntpClient client{nullptr, {sockets, clock, time, zone}};
  bool answered = false;
  std::string whatCameBack;
};

TEST_F(SntpNtsTest, AnAuthenticReplyGivesTheTime) {
  sockets.datagramAnswers["192.0.2.1"] = Replies({{40, Kind::kGenuine}});
  EXPECT_EQ(Query(), "");
  ASSERT_TRUE(answered);
  // (2610 + (2611 - 40)) / 2 ms
  EXPECT_NEAR(static_cast<double>(client.Offset.count()), 2'590'500'000.0, 2.0);
  EXPECT_EQ(client.PeerAddress, "192.0.2.1");
  EXPECT_EQ(client.Certificate, "subject CN=time.example, issuer CN=Test");
  EXPECT_EQ(tls.names, std::vector<std::string>{"time.example"});
  ASSERT_EQ(sockets.datagrams.size(), 1u);
  EXPECT_EQ(sockets.datagrams[0].port, 123);
  EXPECT_EQ(sockets.open, 0);
}

// Anyone on the path reads the request's identifier and can send a NAK for it: it ends no wait
// that a genuine reply may still end, and is the address's answer only when none came.
TEST_F(SntpNtsTest, ANakIsNoAnswerWhileAGenuineReplyMayCome) {
  sockets.datagramAnswers["192.0.2.1"] = Replies({{5, Kind::kNak}, {40, Kind::kGenuine}});
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(sockets.nowMs, 40);

  // A NAK to every request: asked three times, then the NAK is the outcome.
  sockets.datagrams.clear();
  sockets.nowMs = 0;
  sockets.datagramAnswers["192.0.2.1"] = Replies({{5, Kind::kNak}});
  EXPECT_EQ(Query(), "");
  EXPECT_FALSE(answered);
  EXPECT_EQ(client.WhyNoTime, "192.0.2.1 refused the cookie (NTS NAK)");
  EXPECT_EQ(client.WhatCameBack, "");
  EXPECT_EQ(sockets.datagrams.size(), 3u);
  EXPECT_EQ(sockets.nowMs, 8500);
}

// A reply whose authenticator does not verify is no reply: ignored, and the time-out follows.
TEST_F(SntpNtsTest, AForgedReplyIsIgnored) {
  sockets.datagramAnswers["192.0.2.1"] = Replies({{5, Kind::kForged}, {40, Kind::kGenuine}});
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);

  sockets.nowMs = 0;
  sockets.datagramAnswers["192.0.2.1"] = Replies({{5, Kind::kForged}});
  EXPECT_EQ(Query(), "Zeitüberschreitung beim Lesen");
  EXPECT_EQ(whatCameBack, "192.0.2.1: 3 replies ignored: it had no valid authenticator");
}

// Each request carries a cookie of its own, to each address and to each retry, so that no two
// can be linked; where the cookies are used up, nothing more is asked.
TEST_F(SntpNtsTest, EveryRequestHasACookieOfItsOwn) {
  sockets.addresses = {FakeSockets::V4("192.0.2.1"), FakeSockets::V4("192.0.2.2"),
                       FakeSockets::V4("192.0.2.3")};
  EXPECT_EQ(Query(), "Zeitüberschreitung beim Lesen");
  ASSERT_EQ(sockets.datagrams.size(), 8u);  // 3 addresses, 3 requests each, 8 cookies
  const std::vector<Bytes> sent = CookiesSent();
  EXPECT_EQ(std::set<Bytes>(sent.begin(), sent.end()).size(), 8u);
  for (const Bytes& cookie : sent) EXPECT_EQ(cookie.size(), 40u);

  tls.answer = {KeAnswer(2)};
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  sockets.datagrams.clear();
  sockets.nowMs = 0;
  EXPECT_EQ(Query(), "Zeitüberschreitung beim Lesen");
  EXPECT_EQ(sockets.datagrams.size(), 2u);
  EXPECT_EQ(sockets.nowMs, 4500);  // 2.5 s after the second request
}

// The key exchange's own failures: a refusal is that server's answer, with nothing asked over
// NTP; a server that never finishes is the read time-out, with its host and its step named.
TEST_F(SntpNtsTest, TheKeyExchangesFailures) {
  tls.refusal = "the certificate is for another name (other.example)";
  EXPECT_EQ(Query(), "");
  EXPECT_FALSE(answered);
  EXPECT_EQ(client.WhyNoTime, "time.example: the certificate is for another name (other.example)");
  EXPECT_TRUE(sockets.datagrams.empty());

  tls.refusal.reset();
  tls.silent = true;
  EXPECT_EQ(Query(), "Zeitüberschreitung beim Lesen");
  EXPECT_EQ(whatCameBack,
            "time.example: the key exchange did not answer within 2.5 s, in the TLS handshake");
  EXPECT_TRUE(sockets.datagrams.empty());
}

// One deadline for the whole exchange, checked at every piece of the answer: a server that
// trickles records that are not yet too many, to a client whose every read takes a millisecond,
// ends at it; one that floods ends at the answer's limit.
TEST_F(SntpNtsTest, AHostileKeyExchangeEndsAtItsLimits) {
  const Bytes noise = KeRecord(0x4321, {});
  tls.flood = [noise] { return noise; };
  tls.msPerReceive = 1;
  EXPECT_EQ(Query(), "Zeitüberschreitung beim Lesen");
  EXPECT_EQ(whatCameBack,
            "time.example: the key exchange did not answer within 2.5 s, in its answer");
  EXPECT_LE(tls.receives, 2501);

  tls.receives = 0;
  tls.msPerReceive = 0;
  tls.flood = [] { return KeRecord(0x4321, Bytes(4000, 0)); };
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(client.WhyNoTime, "time.example: the server's answer is longer than 16384 bytes");
  EXPECT_EQ(tls.receives, 5);
}

// The server the key exchange names is asked, on the port it names; a name with no address says
// which it was.
TEST_F(SntpNtsTest, TheServerAndPortTheKeyExchangeNames) {
  tls.answer = {KeAnswer(8, "ntp.example", 12300)};
  sockets.addresses = {FakeSockets::V4("192.0.2.9")};
  sockets.datagramAnswers["192.0.2.9"] = Replies({{40, Kind::kGenuine}});
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(sockets.resolved, (std::vector<std::string>{"time.example", "ntp.example"}));
  EXPECT_EQ(sockets.datagrams.at(0).port, 12300);

  sockets.resolveErrors["ntp.example"] = wsa::kHostNotFound;
  EXPECT_EQ(Query(), "Socket-Fehler # 11001\r\nHost nicht gefunden.");
  EXPECT_EQ(whatCameBack,
            "time.example: the key exchange named the server ntp.example, which has no address");
}

// The certificate's dates are judged at the authentic reply's time, never at the clock that is to
// be set: a clock 56 years slow is set all the same; where the chain's dates leave that time out,
// or end before the build, no time comes; and where the system says its clock is synchronised,
// they must hold at it too.
TEST_F(SntpNtsTest, TheCertificatesDatesAtTheServersTime) {
  sockets.datagramAnswers["192.0.2.1"] = Replies({{40, Kind::kGenuine}});
  struct {
    const char* name;
    std::int64_t from, until;
    std::int64_t clockAheadOfServer;  // seconds; the clock as the synchronised check reads it
    bool synchronised;
    const char* why;  // nullptr: the time counts
  } const cases[] = {
      {"valid at the server's time", kServerSeconds - 86400, kServerSeconds + 86400, 0, false,
       nullptr},
      {"the clock 56 years slow, not synchronised", kServerSeconds - 86400, kServerSeconds + 86400,
       -56LL * 365 * 86400, false, nullptr},
      {"expired at the server's time", kServerSeconds - 86400, kServerSeconds - 60, 0, false,
       "time.example: the certificate expired at 2024-03-15 11:59:04 UTC, before the server's "
       "time (2024-03-15 12:00:04 UTC)"},
      {"not yet valid at the server's time", kServerSeconds + 60, kServerSeconds + 86400, 0, false,
       "time.example: the certificate is not valid until 2024-03-15 12:01:04 UTC, after the "
       "server's time (2024-03-15 12:00:04 UTC)"},
      {"expired before the build", kBuilt - 86400 * 10, kBuilt - 86400, 0, false,
       "time.example: the certificate expired on 2023-03-15, before this program was built"},
      {"synchronised and valid at the clock", kServerSeconds - 86400, kServerSeconds + 86400, 0,
       true, nullptr},
      {"synchronised, and the clock past the end", kServerSeconds - 86400, kServerSeconds + 60,
       3600, true,
       "time.example: the certificate expired at 2024-03-15 12:01:04 UTC, before this machine's "
       "synchronised clock (2024-03-15 13:00:02 UTC)"},
  };
  for (const auto& c : cases) {
    tls.dates = {c.from, c.until};
    synchronised = c.synchronised;
    clock.now = LocalTimeAt(UnixNanosecondsOf(kReading) + c.clockAheadOfServer * 1'000'000'000, 0);
    sockets.nowMs = 0;
    sockets.datagramAnswers["192.0.2.1"] =
        NtsAnswer(aes, tls.serverToClient, clock.now,
                  kAheadNs - c.clockAheadOfServer * 1'000'000'000, {{40, Kind::kGenuine}});
    EXPECT_EQ(Query(), "") << c.name;
    EXPECT_EQ(answered, c.why == nullptr) << c.name;
    EXPECT_EQ(client.WhyNoTime, c.why ? c.why : "") << c.name;
  }
}

}  // namespace
