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

  std::uint64_t T1() const { return At(t1); }
  std::uint64_t T4() const { return At(t1 + (out + held + back).count()); }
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
  return JudgeNtpReply(std::as_bytes(std::span(bytes)), kNonce, exchange.T1(), exchange.T4());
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

// Only a reply to the request that a clock may go by counts; a kiss-o'-death and a server out of
// synchronisation are answers, and say so; everything else is ignored and the wait goes on.
TEST(NtpReply, WhatCountsAndWhatIsIgnored) {
  const Exchange exchange;
  const auto with = [&exchange](const std::function<void(NtpPacket&)>& change) {
    NtpPacket reply = exchange.Reply();
    change(reply);
    return reply;
  };
  struct {
    const char* name;
    NtpPacket reply;
    NtpReply::Kind kind;
  } const cases[] = {
      {"as sent", exchange.Reply(), NtpReply::kTime},
      {"with a key's digest after the header", with([](NtpPacket& p) { p.size = 68; }),
       NtpReply::kTime},
      {"a leap second announced", with([](NtpPacket& p) { p.leap = 1; }), NtpReply::kTime},
      {"a stratum of 15", with([](NtpPacket& p) { p.stratum = 15; }), NtpReply::kTime},
      {"47 bytes", with([](NtpPacket& p) { p.size = 47; }), NtpReply::kIgnored},
      {"in client mode", with([](NtpPacket& p) { p.mode = 3; }), NtpReply::kIgnored},
      {"a broadcast", with([](NtpPacket& p) { p.mode = 5; }), NtpReply::kIgnored},
      {"another nonce", with([](NtpPacket& p) { p.originate = kNonce ^ 1; }), NtpReply::kIgnored},
      {"a stratum of 16", with([](NtpPacket& p) { p.stratum = 16; }), NtpReply::kIgnored},
      {"no receive timestamp", with([](NtpPacket& p) { p.receive = 0; }), NtpReply::kIgnored},
      {"no transmit timestamp", with([](NtpPacket& p) { p.transmit = 0; }), NtpReply::kIgnored},
      // The server claims to have held the request 50 ms, of a round trip of 41: delay -9 ms.
      {"a negative delay",
       with([](NtpPacket& p) { p.transmit = p.receive + (50ull << 32) / 1000; }),
       NtpReply::kIgnored},
      // Below zero by less than the server's granularity (2^-10 s here): its clock's steps.
      {"a delay below zero by a coarse clock's step", with([](NtpPacket& p) {
         p.precision = -10;
         p.transmit = p.receive + (41'500ull << 32) / 1'000'000;
       }),
       NtpReply::kTime},
      {"a delay below zero by more than a coarse clock's step", with([](NtpPacket& p) {
         p.precision = -10;
         p.transmit = p.receive + (43ull << 32) / 1000;
       }),
       NtpReply::kIgnored},
      {"leap indicator 3", with([](NtpPacket& p) { p.leap = 3; }), NtpReply::kUnsynchronised},
      {"stratum 0", with([](NtpPacket& p) { p.stratum = 0; }), NtpReply::kKissOfDeath},
      // A forged kiss-o'-death, without the nonce, ends nothing.
      {"stratum 0 with another nonce", with([](NtpPacket& p) {
         p.stratum = 0;
         p.originate = 0;
       }),
       NtpReply::kIgnored},
      {"leap indicator 3 in client mode", with([](NtpPacket& p) {
         p.leap = 3;
         p.mode = 3;
       }),
       NtpReply::kIgnored},
  };
  for (const auto& c : cases) EXPECT_EQ(Judged(c.reply, exchange).kind, c.kind) << c.name;
}

TEST(NtpReply, AKissOfDeathSaysItsCodeAndGivesNoTime) {
  struct {
    std::uint32_t reference;
    const char* code;
  } const cases[] = {
      {0x44454E59, "DENY"}, {0x52535452, "RSTR"}, {0x52415445, "RATE"}, {0x58590000, "XY"}};
  for (const auto& c : cases) {
    NtpPacket kiss = Exchange{}.Reply();
    kiss.stratum = 0;
    kiss.reference = c.reference;
    const NtpReply reply = Judged(kiss);
    EXPECT_EQ(reply.kind, NtpReply::kKissOfDeath) << c.code;
    EXPECT_EQ(reply.kissCode, c.code);
    EXPECT_EQ(reply.offset.count(), 0) << c.code;
  }
}

// The eras: a clock just before the end of the first and a server just after it, both in the
// second, and a server 13 years ahead of the clock (in 2040) reads as 2040.
TEST(NtpReply, TheSpanIsRightAcrossTheEndOfAnEra) {
  struct {
    const char* name;
    std::int64_t local;
    nanoseconds serverAhead;
  } const cases[] = {
      {"the clock 2 s before the era's end, the server 3 s after", kEraEnd - 2'000'000'000, 5s},
      {"the server 2 s before the era's end, the clock 3 s after", kEraEnd + 3'000'000'000, -5s},
      {"both in the second era", kEraEnd + 86'400'000'000'000, 2600ms},
      {"the clock in 2026, the server in 2040", kLocal,
       std::chrono::seconds{2'208'988'800 - 1'797'667'200}},
  };
  for (const auto& c : cases) {
    Exchange exchange;
    exchange.t1 = c.local;
    exchange.serverAhead = c.serverAhead;
    exchange.back = exchange.out;
    const NtpReply reply = Judged(exchange.Reply(), exchange);
    ASSERT_EQ(reply.kind, NtpReply::kTime) << c.name;
    EXPECT_NEAR(static_cast<double>(reply.offset.count()),
                static_cast<double>(c.serverAhead.count()), 2.0)
        << c.name;
    EXPECT_NEAR(static_cast<double>(reply.delay.count()), 20'000'000.0, 2.0) << c.name;
  }
}

TEST(NtpTimestamp, CountsFrom1900AndWrapsWithItsEra) {
  EXPECT_EQ(NtpTimestampOf(0), 2'208'988'800ull << 32);
  EXPECT_EQ(NtpTimestampOf(500'000'000), 2'208'988'800ull << 32 | 0x80000000u);
  EXPECT_EQ(NtpTimestampOf(kEraEnd), 0u);
  EXPECT_EQ(
      NtpSpan(NtpTimestampOf(kEraEnd - 1'000'000'000), NtpTimestampOf(kEraEnd + 1'000'000'000)),
      2s);
  EXPECT_EQ(NtpAdvanced(NtpTimestampOf(kEraEnd - 500'000'000), 1s),
            NtpTimestampOf(kEraEnd + 500'000'000));
  EXPECT_EQ(NtpAdvanced(NtpTimestampOf(kLocal), -250ms), NtpTimestampOf(kLocal - 250'000'000));
}

}  // namespace
