#include "timeproto/ntp_packet.h"

#include <algorithm>
#include <limits>

#include "base/printable_text.h"
#include "timeproto/era.h"

namespace {

using std::chrono::nanoseconds;

// 1900-01-01 to 1970-01-01, in seconds.
constexpr std::int64_t kSeconds1900To1970 = 2'208'988'800;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The fields' places in the header (RFC 5905, figure 8).
constexpr std::size_t kLeapVersionMode = 0;  // LI (2 bits), VN (3 bits), mode (3 bits)
constexpr std::size_t kStratum = 1;
constexpr std::size_t kPrecision = 3;       // log2 of the server clock's granularity in seconds
constexpr std::size_t kRootDelay = 4;       // NTP short format: 16.16 seconds, unsigned
constexpr std::size_t kRootDispersion = 8;  // the same
constexpr std::size_t kReferenceId = 12;
constexpr std::size_t kOriginate = 24;
constexpr std::size_t kReceive = 32;
constexpr std::size_t kTransmit = 40;

constexpr int kModeClient = 3;
constexpr int kModeServer = 4;
constexpr int kVersion = 4;
// Versions 1 to 3 share version 4's header; a later version's may not.
constexpr int kOldestVersion = 1;
constexpr int kLeapUnsynchronised = 3;
constexpr int kStratumKissOfDeath = 0;
constexpr int kStratumLastSynchronised = 15;

std::uint64_t BigEndian(std::span<const std::byte> bytes, std::size_t at, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
  return value;
}

// A span of 32.32 fixed point as nanoseconds, to the nearest: the whole seconds and the fraction
// apart, so that no product overflows.
nanoseconds NanosecondsOf(std::int64_t fixed) {
  const std::int64_t seconds = fixed >> 32;  // rounds toward minus infinity, as the fraction needs
  const auto fraction = static_cast<std::uint64_t>(fixed) & 0xFFFFFFFFu;
  const auto part = (fraction * kNanosecondsPerSecond + (1ull << 31)) >> 32;
  return nanoseconds{seconds * kNanosecondsPerSecond + static_cast<std::int64_t>(part)};
}

// NTP's short format (16.16 seconds, unsigned) as nanoseconds, to the nearest.
nanoseconds NanosecondsOfShort(std::uint64_t fixed) {
  return nanoseconds{static_cast<std::int64_t>((fixed * kNanosecondsPerSecond + (1u << 15)) >> 16)};
}

// How far below zero a delay may read from the clocks' granularity alone: the server's
// (2^precision seconds, as it states it), but at least a microsecond (the local clock's reading
// and the timestamps' rounding) and at most a millisecond. A delay further below zero means that
// the timestamps cannot belong to this round trip.
nanoseconds Granularity(std::int8_t precision) {
  using namespace std::chrono_literals;
  const nanoseconds server = precision >= 0     ? nanoseconds{1ms}
                             : precision <= -30 ? nanoseconds{0}
                                                : nanoseconds{kNanosecondsPerSecond >> -precision};
  return std::clamp<nanoseconds>(server, 1us, 1ms);
}

// The reference identifier of a kiss-o'-death: four ASCII characters, the unused ones zero.
std::string KissCodeOf(std::span<const std::byte> datagram) {
  std::string code;
  for (std::size_t i = kReferenceId; i < kReferenceId + 4; ++i) {
    const auto c = std::to_integer<char>(datagram[i]);
    if (c != '\0') code += c;
  }
  return code;
}

// later - earlier, held to the nanoseconds' range: only a clock some 300 years off reaches it.
nanoseconds Between(std::int64_t earlier, std::int64_t later) {
  std::int64_t span = 0;
  if (!__builtin_sub_overflow(later, earlier, &span)) return nanoseconds{span};
  return nanoseconds{later > earlier ? std::numeric_limits<std::int64_t>::max()
                                     : std::numeric_limits<std::int64_t>::min()};
}

NtpReply Answer(NtpReply::Kind kind, std::string why, int stratum) {
  NtpReply reply;
  reply.kind = kind;
  reply.why = std::move(why);
  reply.stratum = stratum;
  return reply;
}

}  // namespace

NtpTimestamp NtpTimestampOf(std::int64_t unixNanoseconds) {
  std::int64_t seconds = unixNanoseconds / kNanosecondsPerSecond;
  std::int64_t rest = unixNanoseconds % kNanosecondsPerSecond;
  if (rest < 0) {
    --seconds;
    rest += kNanosecondsPerSecond;
  }
  const auto fraction = ((static_cast<std::uint64_t>(rest) << 32) + kNanosecondsPerSecond / 2) /
                        kNanosecondsPerSecond;
  return (static_cast<std::uint64_t>(seconds + kSeconds1900To1970) << 32) + fraction;
}

std::int64_t UnixNanosecondsOfNtp(NtpTimestamp timestamp) {
  const auto seconds =
      static_cast<std::int64_t>(SecondsSince1900(static_cast<std::uint32_t>(timestamp >> 32))) -
      kSeconds1900To1970;
  return (nanoseconds{seconds * kNanosecondsPerSecond} +
          NanosecondsOf(static_cast<std::int64_t>(timestamp & 0xFFFFFFFFu)))
      .count();
}

std::array<std::byte, kNtpPacketSize> NtpRequest(std::uint64_t nonce) {
  std::array<std::byte, kNtpPacketSize> request{};
  request[kLeapVersionMode] = static_cast<std::byte>(kVersion << 3 | kModeClient);
  for (std::size_t i = 0; i < 8; ++i) {
    request[kTransmit + i] = static_cast<std::byte>(nonce >> (56 - 8 * i));
  }
  return request;
}

NtpReply JudgeNtpReply(std::span<const std::byte> datagram, std::uint64_t nonce,
                       std::int64_t sentAt, nanoseconds roundTrip) {
  if (datagram.size() < kNtpPacketSize) {
    return Answer(NtpReply::kIgnored, "it was shorter than 48 bytes", 0);
  }
  const auto first = std::to_integer<int>(datagram[kLeapVersionMode]);
  const int leap = first >> 6;
  const int version = (first >> 3) & 7;
  if ((first & 7) != kModeServer) return Answer(NtpReply::kIgnored, "it was not in server mode", 0);
  if (BigEndian(datagram, kOriginate, 8) != nonce) {
    return Answer(NtpReply::kIgnored, "it did not echo this request", 0);
  }

  // From here on it is the server's answer (or that of someone on the path, whom SNTP cannot
  // tell from it).
  const int stratum = std::to_integer<int>(datagram[kStratum]);
  const auto noTime = [stratum](std::string why) {
    return Answer(NtpReply::kNoTime, std::move(why), stratum);
  };
  if (version < kOldestVersion || version > kVersion) {
    return noTime("sent a version " + std::to_string(version) + " reply");
  }
  if (stratum == kStratumKissOfDeath) {
    const std::string code = KissCodeOf(datagram);
    NtpReply kiss =
        Answer(NtpReply::kRefused,
               code.empty() ? "refused the query (a kiss code of four zero bytes)"
                            : "refused the query (kiss code " + PrintableText(code) + ")",
               stratum);
    kiss.kissCode = code;
    return kiss;
  }
  if (leap == kLeapUnsynchronised) {
    return noTime("says its clock is not synchronised (leap indicator 3)");
  }
  if (stratum > kStratumLastSynchronised) {
    return noTime("sent a reply of stratum " + std::to_string(stratum) + " (not synchronised)");
  }
  const NtpTimestamp t2 = BigEndian(datagram, kReceive, 8);
  const NtpTimestamp t3 = BigEndian(datagram, kTransmit, 8);
  if (t2 == 0) return noTime("sent a reply without a receive timestamp");
  if (t3 == 0) return noTime("sent a reply without a transmit timestamp");
  // The server's own time, from receiving the request to sending the reply: a span, taken modulo
  // 2^64 as the timestamps are, so that it is right across the end of an era too.
  const nanoseconds held = NanosecondsOf(static_cast<std::int64_t>(t3 - t2));
  if (held < nanoseconds{0}) {
    return noTime("sent a reply whose transmit timestamp is before its receive timestamp");
  }
  const nanoseconds delay = roundTrip - held;
  if (delay < -Granularity(std::to_integer<std::int8_t>(datagram[kPrecision]))) {
    return noTime("sent a reply with a negative delay");
  }
  const nanoseconds counted = std::max(delay, nanoseconds{0});
  const nanoseconds distance = NanosecondsOfShort(BigEndian(datagram, kRootDelay, 4)) / 2 +
                               NanosecondsOfShort(BigEndian(datagram, kRootDispersion, 4)) +
                               counted / 2;
  if (distance > kMaximumRootDistance)
    return noTime("sent a reply whose root distance exceeds 1.5 s");

  // The offset is the server's midpoint less the client's: one difference of two moments, each
  // midpoint made of a short span, so that no sum of two large differences can overflow.
  const std::int64_t serverMiddle = UnixNanosecondsOfNtp(t2) + (held / 2).count();
  const std::int64_t clientMiddle = sentAt + (roundTrip / 2).count();
  NtpReply reply = Answer(NtpReply::kTime, {}, stratum);
  reply.offset = Between(clientMiddle, serverMiddle);
  reply.delay = counted;
  return reply;
}
