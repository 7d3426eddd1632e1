#include "timeproto/ntp_packet.h"

#include <algorithm>

namespace {

// 1900-01-01 to 1970-01-01, in seconds.
constexpr std::int64_t kSeconds1900To1970 = 2'208'988'800;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The fields' places in the header (RFC 5905, figure 8).
constexpr std::size_t kLeapVersionMode = 0;  // LI (2 bits), VN (3 bits), mode (3 bits)
constexpr std::size_t kStratum = 1;
constexpr std::size_t kPrecision = 3;  // log2 of the server clock's granularity in seconds
constexpr std::size_t kReferenceId = 12;
constexpr std::size_t kOriginate = 24;
constexpr std::size_t kReceive = 32;
constexpr std::size_t kTransmit = 40;

constexpr int kModeClient = 3;
constexpr int kModeServer = 4;
constexpr int kVersion = 4;
constexpr int kLeapUnsynchronised = 3;
constexpr int kStratumKissOfDeath = 0;
constexpr int kStratumLastSynchronised = 15;

std::uint64_t BigEndian64(std::span<const std::byte> bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i)
    value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
  return value;
}

// A span of 32.32 fixed point as nanoseconds, to the nearest: the whole seconds and the fraction
// apart, so that no product overflows.
std::chrono::nanoseconds NanosecondsOf(std::int64_t fixed) {
  const std::int64_t seconds = fixed >> 32;  // rounds toward minus infinity, as the fraction needs
  const auto fraction = static_cast<std::uint64_t>(fixed) & 0xFFFFFFFFu;
  const auto nanoseconds = (fraction * kNanosecondsPerSecond + (1ull << 31)) >> 32;
  return std::chrono::nanoseconds{seconds * kNanosecondsPerSecond +
                                  static_cast<std::int64_t>(nanoseconds)};
}

// Nanoseconds as 32.32 fixed point, to the nearest unit of 2^-32 s.
std::int64_t FixedOf(std::chrono::nanoseconds span) {
  const std::int64_t count = span.count();
  std::int64_t seconds = count / kNanosecondsPerSecond;
  std::int64_t rest = count % kNanosecondsPerSecond;
  if (rest < 0) {
    --seconds;
    rest += kNanosecondsPerSecond;
  }
  const auto fraction = ((static_cast<std::uint64_t>(rest) << 32) + kNanosecondsPerSecond / 2) /
                        kNanosecondsPerSecond;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(seconds) << 32) + fraction);
}

// The difference of two timestamps, modulo 2^64, read as two's complement.
std::int64_t Difference(NtpTimestamp to, NtpTimestamp from) {
  return static_cast<std::int64_t>(to - from);
}

// How far below zero a delay may read from the clocks' granularity alone, in 2^-32 s: the server's
// (2^precision seconds, as it states it), but at least a microsecond (the local clock's reading
// and the timestamps' rounding) and at most a millisecond. A delay further below zero means that
// the timestamps cannot belong to this round trip.
std::int64_t Granularity(std::int8_t precision) {
  constexpr std::int64_t kMicrosecond = 4295, kMillisecond = 4'294'967;
  const std::int64_t server = precision >= 0     ? kMillisecond
                              : precision <= -32 ? 0
                                                 : (std::int64_t{1} << 32) >> -precision;
  return std::clamp(server, kMicrosecond, kMillisecond);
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

}  // namespace

NtpTimestamp NtpTimestampOf(std::int64_t unixNanoseconds) {
  return static_cast<NtpTimestamp>(FixedOf(std::chrono::nanoseconds{unixNanoseconds})) +
         (static_cast<NtpTimestamp>(kSeconds1900To1970) << 32);
}

NtpTimestamp NtpAdvanced(NtpTimestamp timestamp, std::chrono::nanoseconds span) {
  return timestamp + static_cast<NtpTimestamp>(FixedOf(span));
}

std::chrono::nanoseconds NtpSpan(NtpTimestamp from, NtpTimestamp to) {
  return NanosecondsOf(Difference(to, from));
}

std::array<std::byte, kNtpPacketSize> NtpRequest(std::uint64_t nonce) {
  std::array<std::byte, kNtpPacketSize> request{};
  request[kLeapVersionMode] = static_cast<std::byte>(kVersion << 3 | kModeClient);
  for (std::size_t i = 0; i < 8; ++i) {
    request[kTransmit + i] = static_cast<std::byte>(nonce >> (56 - 8 * i));
  }
  return request;
}

NtpReply JudgeNtpReply(std::span<const std::byte> datagram, std::uint64_t nonce, NtpTimestamp t1,
                       NtpTimestamp t4) {
  NtpReply reply;
  if (datagram.size() < kNtpPacketSize) return reply;
  const auto first = std::to_integer<int>(datagram[kLeapVersionMode]);
  const int leap = first >> 6;
  const int mode = first & 7;
  if (mode != kModeServer || BigEndian64(datagram, kOriginate) != nonce) return reply;
  reply.stratum = std::to_integer<int>(datagram[kStratum]);
  if (reply.stratum == kStratumKissOfDeath) {
    reply.kind = NtpReply::kKissOfDeath;
    reply.kissCode = KissCodeOf(datagram);
    return reply;
  }
  if (leap == kLeapUnsynchronised) {
    reply.kind = NtpReply::kUnsynchronised;
    return reply;
  }
  const NtpTimestamp t2 = BigEndian64(datagram, kReceive);
  const NtpTimestamp t3 = BigEndian64(datagram, kTransmit);
  if (reply.stratum > kStratumLastSynchronised || t2 == 0 || t3 == 0) return reply;
  // Each difference is halved before the sum, which then cannot overflow (the halving loses at most
  // a unit of 2^-32 s). The delay is taken modulo 2^64 as the timestamps are.
  const std::int64_t offset = Difference(t2, t1) / 2 + Difference(t3, t4) / 2;
  const auto delay = static_cast<std::int64_t>((t4 - t1) - (t3 - t2));
  if (delay < -Granularity(std::to_integer<std::int8_t>(datagram[kPrecision]))) return reply;
  reply.kind = NtpReply::kTime;
  reply.offset = NanosecondsOf(offset);
  reply.delay = NanosecondsOf(std::max<std::int64_t>(delay, 0));
  return reply;
}
