#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The packets of SNTPv4 (RFC 4330, the client side of RFC 5905) and what a client makes of them.

// A timestamp of NTP: seconds since 1900-01-01 00:00 UTC in the high 32 bits, the fraction of a
// second in the low 32. The count of seconds wraps every 136 years (an era; the first ends on
// 2036-02-07 06:28:16 UTC), and the era is not in the timestamp.
using NtpTimestamp = std::uint64_t;

inline constexpr std::uint16_t kNtpPort = 123;
// The header, without extension fields or a key's digest; a shorter reply is none.
inline constexpr std::size_t kNtpPacketSize = 48;

// The timestamp of a moment, nanoseconds since 1970-01-01 00:00 UTC.
NtpTimestamp NtpTimestampOf(std::int64_t unixNanoseconds);
// A timestamp moved by a span (positive: later).
NtpTimestamp NtpAdvanced(NtpTimestamp timestamp, std::chrono::nanoseconds span);
// The span from one timestamp to another, taken as 64-bit two's complement, which puts the second
// in the era nearest the first: right wherever the two lie within 68 years of each other, across
// the end of an era too.
std::chrono::nanoseconds NtpSpan(NtpTimestamp from, NtpTimestamp to);

// A client's request (mode 3, version 4, no leap warning): every field zero but the transmit
// timestamp, which carries nonce, 64 random bits that the server's reply must echo as its
// originate timestamp. The client keeps the real moment of sending to itself.
std::array<std::byte, kNtpPacketSize> NtpRequest(std::uint64_t nonce);

// What a datagram that came back on the request's socket means.
struct NtpReply {
  enum Kind {
    kIgnored,         // no reply to this request, or none a clock may go by: the wait goes on
    kKissOfDeath,     // the server refuses to answer (stratum 0); kissCode says why
    kUnsynchronised,  // the server says its own clock is not synchronised (leap indicator 3)
    kTime,            // a time: offset and delay hold
  } kind = kIgnored;
  std::string kissCode;  // DENY, RSTR, RATE, ...: the reference identifier's four characters
  int stratum = 0;
  // How far the local clock is behind the server's (negative: ahead), and the round trip's delay
  // without the server's own time.
  std::chrono::nanoseconds offset{}, delay{};
};

// Judges a datagram against the request it may answer: sent with nonce at local time t1, the
// datagram taken at local time t4 (t1 plus the span that a monotonic clock measured). A reply
// counts only if it is at least 48 bytes, is in server mode (4), echoes the nonce, comes from a
// stratum of 1 to 15, has no leap indicator 3 and receive and transmit timestamps that are not
// zero, and gives a delay that is not negative (beyond what the clocks' granularity explains: the
// server's stated precision, a microsecond at least and a millisecond at most; such a delay
// counts as none). With the nonce and server mode, stratum 0 is a
// kiss-o'-death, and leap indicator 3 a server out of synchronisation; anything else that does
// not count is ignored, so that a forged or stray datagram cannot end the wait.
// offset = ((t2 - t1) + (t3 - t4)) / 2, delay = (t4 - t1) - (t3 - t2) (RFC 5905, section 8).
NtpReply JudgeNtpReply(std::span<const std::byte> datagram, std::uint64_t nonce, NtpTimestamp t1,
                       NtpTimestamp t4);
