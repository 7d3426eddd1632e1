// SNTP's packets: the request, and what a client makes of each reply, timestamps across the end
// of NTP's first era included.

#include "timeproto/ntp_packet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ntp_packets.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr std::uint64_t kNonce = 0x0123456789ABCDEF;
// 2026-12-19 08:00:00 UTC, in nanoseconds since 1970.
constexpr std::int64_t kLocal = 1'797'667'200'000'000'000;
// 2036-02-07 06:28:16 UTC, where NTP's first era ends: 2^32 seconds after 1900.
constexpr std::int64_t kEraEnd = (4'294'967'296 - 2'208'988'800) * 1'000'000'000LL;

std::uint64_t At(std::int64_t unixNs) {
  return NtpTimestampOf(unixNs);
}

// The worked exchange: the server's clock 2.6 s ahead; 10 ms out, 1 ms at the server, 30 ms back.
struct Exchange {
  std::int64_t t1 = kLocal;
  nanoseconds serverAhead = 2600ms, out = 10ms, held = 1ms, back = 30ms;

  nanoseconds RoundTrip() const { return out + held + back; }
  NtpPacket Reply() const {
    NtpPacket reply;
    reply.originate = kNonce;
    reply.receive = At(t1 + (serverAhead + out).count());
    reply.transmit = At(t1 + (serverAhead + out + held).count());
    return reply;
  }
};

NtpReply Judged(const NtpPacket& reply, const Exchange& exchange = {}) {
  const std::vector<unsigned char> bytes = reply.Bytes();
  return JudgeNtpReply(std::as_bytes(std::span(bytes)), kNonce, exchange.t1, exchange.RoundTrip());
}

TEST(NtpRequest, IsVersionFourClientModeWithTheNonceAsItsTransmitTimestamp) {
  const auto request = NtpRequest(kNonce);
  ASSERT_EQ(request.size(), 48u);
  EXPECT_EQ(request[0], std::byte{0x23});  // LI 0, VN 4, mode 3
  for (std::size_t i = 1; i < 40; ++i) EXPECT_EQ(request[i], std::byte{0}) << "byte " << i;
  const std::byte nonce[] = {std::byte{0x01}, std::byte{0x23}, std::byte{0x45}, std::byte{0x67},
                             std::byte{0x89}, std::byte{0xAB}, std::byte{0xCD}, std::byte{0xEF}};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(request[40 + i], nonce[i]) << "byte " << 40 + i;
}

// Unequal ways there and back: the offset is off by half their difference, as NTP's arithmetic
// has it, and the delay leaves out the server's own time.
TEST(NtpReply, TheOffsetAndTheDelayOfAnExchange) {
  const Exchange exchange;
  const NtpReply reply = Judged(exchange.Reply(), exchange);
  ASSERT_EQ(reply.kind, NtpReply::kTime);
  EXPECT_EQ(reply.stratum, 2);
  // ((10 + 2600) + (2600 + 11 - 41)) / 2 ms = 2590 ms; (41 - 1) ms = 40 ms. A timestamp's unit is
  // 2^-32 s, so the nanoseconds may be one off.
  EXPECT_NEAR(static_cast<double>(reply.offset.count()), 2'590'000'000.0, 2.0);
  EXPECT_NEAR(static_cast<double>(reply.delay.count()), 40'000'000.0, 2.0);
  // The clock ahead of the server: a negative offset.
  Exchange ahead;
  ahead.serverAhead = -1500ms;
  ahead.back = 10ms;
  const NtpReply fast = Judged(ahead.Reply(), ahead);
  ASSERT_EQ(fast.kind, NtpReply::kTime);
  EXPECT_NEAR(static_cast<double>(fast.offset.count()), -1'500'000'000.0, 2.0);
}

// Only a reply to the request counts as the server's answer; of those only one that passes every
// check gives a time. Everything else is ignored, and the wait goes on.
TEST(NtpReply, WhatCountsWhatIsTheServersAnswerAndWhatIsIgnored) {
  const Exchange exchange;
  const auto with = [&exchange](const std::function<void(NtpPacket&)>& change) {
    NtpPacket reply = exchange.Reply();
    change(reply);
    return reply;
  };
  // 16.16 seconds.
  constexpr auto kSeconds = [](double seconds) {
    return static_cast<std::uint32_t>(seconds * 65536);
  };
  struct {
    const char* name;
    NtpPacket reply;
    NtpReply::Kind kind;
    const char* why;
  } const cases[] = {
      {"as sent", exchange.Reply(), NtpReply::kTime, ""},
      {"with a key's digest after the header", with([](NtpPacket& p) { p.size = 68; }),
       NtpReply::kTime, ""},
      {"a leap second to be inserted", with([](NtpPacket& p) { p.leap = 1; }), NtpReply::kTime, ""},
      {"a leap second to be removed", with([](NtpPacket& p) { p.leap = 2; }), NtpReply::kTime, ""},
      {"a stratum of 15", with([](NtpPacket& p) { p.stratum = 15; }), NtpReply::kTime, ""},
      {"version 3", with([](NtpPacket& p) { p.version = 3; }), NtpReply::kTime, ""},
      {"version 1", with([](NtpPacket& p) { p.version = 1; }), NtpReply::kTime, ""},
      // Root distance: 0.5 + 0.9 + 0.02 s.
      {"a root distance of 1.42 s",
       with([&](NtpPacket& p) { p.rootDelay = kSeconds(1), p.rootDispersion = kSeconds(0.9); }),
       NtpReply::kTime, ""},

      {"47 bytes", with([](NtpPacket& p) { p.size = 47; }), NtpReply::kIgnored,
       "it was shorter than 48 bytes"},
      {"in client mode", with([](NtpPacket& p) { p.mode = 3; }), NtpReply::kIgnored,
       "it was not in server mode"},
      {"a broadcast", with([](NtpPacket& p) { p.mode = 5; }), NtpReply::kIgnored,
       "it was not in server mode"},
      {"another nonce", with([](NtpPacket& p) { p.originate = kNonce ^ 1; }), NtpReply::kIgnored,
       "it did not echo this request"},
      // A forged kiss-o'-death or a forged later version, without the nonce, ends nothing.
      {"stratum 0 with another nonce", with([](NtpPacket& p) { p.stratum = 0, p.originate = 0; }),
       NtpReply::kIgnored, "it did not echo this request"},
      {"version 5 with another nonce", with([](NtpPacket& p) { p.version = 5, p.originate = 1; }),
       NtpReply::kIgnored, "it did not echo this request"},
      {"leap indicator 3 in client mode", with([](NtpPacket& p) { p.leap = 3, p.mode = 3; }),
       NtpReply::kIgnored, "it was not in server mode"},

      {"version 0", with([](NtpPacket& p) { p.version = 0; }), NtpReply::kNoTime,
       "sent a version 0 reply"},
      {"version 5", with([](NtpPacket& p) { p.version = 5; }), NtpReply::kNoTime,
       "sent a version 5 reply"},
      {"version 6", with([](NtpPacket& p) { p.version = 6; }), NtpReply::kNoTime,
       "sent a version 6 reply"},
      {"version 7", with([](NtpPacket& p) { p.version = 7; }), NtpReply::kNoTime,
       "sent a version 7 reply"},
      {"leap indicator 3", with([](NtpPacket& p) { p.leap = 3; }), NtpReply::kNoTime,
       "says its clock is not synchronised (leap indicator 3)"},
      {"a stratum of 16", with([](NtpPacket& p) { p.stratum = 16; }), NtpReply::kNoTime,
       "sent a reply of stratum 16 (not synchronised)"},
      {"no receive timestamp", with([](NtpPacket& p) { p.receive = 0; }), NtpReply::kNoTime,
       "sent a reply without a receive timestamp"},
      {"no transmit timestamp", with([](NtpPacket& p) { p.transmit = 0; }), NtpReply::kNoTime,
       "sent a reply without a transmit timestamp"},
      // Taken as it stands, it would read as a delay of 20 s and an offset 10 s off.
      {"the transmit timestamp 20 s before the receive timestamp",
       with([](NtpPacket& p) { p.transmit = p.receive - (20ull << 32); }), NtpReply::kNoTime,
       "sent a reply whose transmit timestamp is before its receive timestamp"},
      {"the transmit timestamp 1 ms before the receive timestamp",
       with([](NtpPacket& p) { p.transmit = p.receive - (1ull << 32) / 1000; }), NtpReply::kNoTime,
       "sent a reply whose transmit timestamp is before its receive timestamp"},
      // The server claims to have held the request 50 ms, of a round trip of 41: delay -9 ms.
      {"a negative delay",
       with([](NtpPacket& p) { p.transmit = p.receive + (50ull << 32) / 1000; }), NtpReply::kNoTime,
       "sent a reply with a negative delay"},
      // Below zero by less than the server's granularity (2^-10 s here): its clock's steps.
      {"a delay below zero by a coarse clock's step", with([](NtpPacket& p) {
         p.precision = -10;
         p.transmit = p.receive + (41'500ull << 32) / 1'000'000;
       }),
       NtpReply::kTime, ""},
      {"a delay below zero by more than a coarse clock's step", with([](NtpPacket& p) {
         p.precision = -10;
         p.transmit = p.receive + (43ull << 32) / 1000;
       }),
       NtpReply::kNoTime, "sent a reply with a negative delay"},
      // A granularity the server states as half a second still counts as a millisecond at most.
      {"precision -1 and a delay of -0.3 s", with([](NtpPacket& p) {
         p.precision = -1;
         p.transmit = p.receive + (341ull << 32) / 1000;
       }),
       NtpReply::kNoTime, "sent a reply with a negative delay"},
      {"root delay and dispersion of 3 s each",
       with([&](NtpPacket& p) { p.rootDelay = kSeconds(3), p.rootDispersion = kSeconds(3); }),
       NtpReply::kNoTime, "sent a reply whose root distance exceeds 1.5 s"},
      // Root distance: 0.5 + 1 + 0.02 s, this round trip's half delay tipping it over.
      {"a root distance of 1.52 s",
       with([&](NtpPacket& p) { p.rootDelay = kSeconds(1), p.rootDispersion = kSeconds(1); }),
       NtpReply::kNoTime, "sent a reply whose root distance exceeds 1.5 s"},
      {"stratum 0", with([](NtpPacket& p) { p.stratum = 0; }), NtpReply::kRefused,
       "refused the query (kiss code LOCL)"},
  };
  for (const auto& c : cases) {
    const NtpReply reply = Judged(c.reply, exchange);
    EXPECT_EQ(reply.kind, c.kind) << c.name;
    EXPECT_EQ(reply.why, c.why) << c.name;
    // A delay below zero by the clocks' steps counts as none, and is never given below zero.
    EXPECT_GE(reply.delay.count(), 0) << c.name;
  }
}

TEST(NtpReply, AKissOfDeathSaysItsCodeAndGivesNoTime) {
  struct {
    std::uint32_t reference;
    const char* code;
    const char* why;
  } const cases[] = {
      {0x44454E59, "DENY", "refused the query (kiss code DENY)"},
      {0x52535452, "RSTR", "refused the query (kiss code RSTR)"},
      {0x52415445, "RATE", "refused the query (kiss code RATE)"},
      {0x58590000, "XY", "refused the query (kiss code XY)"},
      {0, "", "refused the query (a kiss code of four zero bytes)"},
      // An escape sequence's start reaches no terminal as it stands.
      {0x1B5B324A, "\x1b[2J", "refused the query (kiss code \\x1B[2J)"},
  };
  for (const auto& c : cases) {
    NtpPacket kiss = Exchange{}.Reply();
    kiss.stratum = 0;
    kiss.reference = c.reference;
    const NtpReply reply = Judged(kiss);
    EXPECT_EQ(reply.kind, NtpReply::kRefused) << c.why;
    EXPECT_EQ(reply.kissCode, c.code);
    EXPECT_EQ(reply.why, c.why);
    EXPECT_EQ(reply.offset.count(), 0) << c.why;
  }
}

// The era is the program's, never the clock's: a timestamp is read in the 136 years from
// 1968-01-20, whatever the local clock says, across the end of NTP's first era too.
TEST(NtpReply, TheServersTimeIsReadInTheProgramsEraWhereverTheClockIs) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  constexpr std::int64_t kDay = 86'400 * kSecond;
  // 2040-01-01 00:00:00 UTC.
  constexpr std::int64_t k2040 = 2'208'988'800 * kSecond;
  // 2105-06-01 00:00:00 UTC.
  constexpr std::int64_t k2105 = 4'273'257'600 * kSecond;
  struct {
    const char* name;
    std::int64_t local, server;
  } const cases[] = {
      {"both today", kLocal, kLocal + 2'600'000'000},
      {"the clock 2 s before the era's end, the server 3 s after", kEraEnd - 2 * kSecond,
       kEraEnd + 3 * kSecond},
      {"the server 2 s before the era's end, the clock 3 s after", kEraEnd + 3 * kSecond,
       kEraEnd - 2 * kSecond},
      {"both in the second era", kEraEnd + kDay, kEraEnd + kDay + 2 * kSecond},
      {"the clock in 2026, the server in 2040", kLocal, k2040},
      {"the clock at 1970 (a lost battery), the server in 2040", 0, k2040},
      {"the clock at 1970, the server today", 5 * kSecond, kLocal},
      {"the clock in 2105, the server today", k2105, kLocal},
      {"the clock in 1900, the server today", -2'208'988'800 * kSecond, kLocal},
      {"the server at the era's first moment", kLocal, (2'147'483'648 - 2'208'988'800) * kSecond},
      {"the server at its last second", kLocal, (6'442'450'943 - 2'208'988'800) * kSecond},
  };
  for (const auto& c : cases) {
    Exchange exchange;
    exchange.t1 = c.local;
    exchange.serverAhead = nanoseconds{c.server - c.local};
    exchange.back = exchange.out;
    const NtpReply reply = Judged(exchange.Reply(), exchange);
    ASSERT_EQ(reply.kind, NtpReply::kTime) << c.name;
    // The clock, corrected, is the server's: to the timestamps' unit.
    EXPECT_NEAR(static_cast<double>(c.local + reply.offset.count()), static_cast<double>(c.server),
                2.0)
        << c.name;
    EXPECT_NEAR(static_cast<double>(reply.delay.count()), 20'000'000.0, 2.0) << c.name;
  }
}

TEST(NtpTimestamp, CountsFrom1900AndIsReadInTheProgramsEra) {
  EXPECT_EQ(NtpTimestampOf(0), 2'208'988'800ull << 32);
  EXPECT_EQ(NtpTimestampOf(500'000'000), 2'208'988'800ull << 32 | 0x80000000u);
  EXPECT_EQ(NtpTimestampOf(kEraEnd), 0u);
  EXPECT_EQ(NtpTimestampOf(-1), (2'208'988'799ull << 32) + 0xFFFFFFFCu);  // 2^32 - 4.29
  for (const std::int64_t moment :
       {std::int64_t{0}, std::int64_t{-1}, kLocal + 123, kEraEnd - 1, kEraEnd, kEraEnd + 999}) {
    EXPECT_EQ(UnixNanosecondsOfNtp(NtpTimestampOf(moment)), moment) << moment;
  }
  // Seconds 0 and 2^31 - 1 lie in the second era; 2^31 is the era's first moment, in 1968.
  EXPECT_EQ(UnixNanosecondsOfNtp(0), kEraEnd);
  EXPECT_EQ(UnixNanosecondsOfNtp(0x7FFFFFFFull << 32), kEraEnd + 2'147'483'647'000'000'000);
  EXPECT_EQ(UnixNanosecondsOfNtp(0x80000000ull << 32),
            (2'147'483'648 - 2'208'988'800) * 1'000'000'000LL);
}

}  // namespace
