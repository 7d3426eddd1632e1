#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The packets of SNTPv4 (RFC 4330, the client side of RFC 5905) and what a client makes of them.

// A timestamp of NTP: seconds since 1900-01-01 00:00 UTC in the high 32 bits, the fraction of a
// second in the low 32. The count of seconds wraps every 136 years, and the era is not in the
// timestamp: it is read in the program's era (era.h).
using NtpTimestamp = std::uint64_t;

inline constexpr std::uint16_t kNtpPort = 123;
// The header, without extension fields or a key's digest; a shorter reply is none.
inline constexpr std::size_t kNtpPacketSize = 48;

// The timestamp of a moment, nanoseconds since 1970-01-01 00:00 UTC, to the nearest 2^-32 s.
NtpTimestamp NtpTimestampOf(std::int64_t unixNanoseconds);
// The moment a timestamp names, read in the program's era, to the nearest nanosecond.
std::int64_t UnixNanosecondsOfNtp(NtpTimestamp timestamp);

// A client's request (mode 3, version 4, no leap warning): every field zero but the transmit
// timestamp, which carries nonce, 64 random bits that the server's reply must echo as its
// originate timestamp. The client keeps the real moment of sending to itself.
std::array<std::byte, kNtpPacketSize> NtpRequest(std::uint64_t nonce);

// What a datagram that came back on the request's socket means.
struct NtpReply {
  enum Kind {
    kIgnored,  // no reply to this request: the wait goes on, so that no stray or forged datagram
               // can end it
    kRefused,  // the server's kiss-o'-death (stratum 0): it will not answer
    kNoTime,   // the server's answer, but none a clock may go by
    kTime,     // a time: offset and delay hold
  } kind = kIgnored;
  // Why it gives no time, in English: for kIgnored what it lacks ("it did not echo this
  // request"); for kRefused and kNoTime what the server did, to follow its address ("refused the
  // query (kiss code RATE)", "sent a version 5 reply"), a text from outside escaped.
  std::string why;
  std::string kissCode;  // kRefused: DENY, RSTR, RATE, ..., as the server sent it
  int stratum = 0;
  // How far the local clock is behind the server's (negative: ahead), and the round trip's delay
  // without the server's own time.
  std::chrono::nanoseconds offset{}, delay{};
};

// The largest root distance a reply may give: the server's own distance from its reference (root
// delay / 2 + root dispersion) plus half this round trip's delay. ntpd's default maxdist, which
// the strictest one-shot clients keep; RFC 5905's MAXDIST is 1 s.
inline constexpr std::chrono::nanoseconds kMaximumRootDistance = std::chrono::milliseconds{1500};

// Judges a datagram against the request it may answer: sent with nonce when the local clock read
// sentAt (T1, nanoseconds since 1970), taken roundTrip later by a monotonic clock (T4 is T1 plus
// roundTrip). A datagram shorter than 48 bytes, not in server mode (4) or without the nonce as
// its originate timestamp is no reply to the request and is ignored. A reply is the server's
// answer, and gives a time only when it is of version 1 to 4, of stratum 1 to 15 (0 is a
// kiss-o'-death), without leap indicator 3, with receive and transmit timestamps that are not
// zero and in that order, a delay that is not negative (beyond what the clocks' granularity
// explains: the server's stated precision, a microsecond at least and a millisecond at most; such
// a delay counts as none) and a root distance within kMaximumRootDistance.
// offset = ((T2 - T1) + (T3 - T4)) / 2, delay = (T4 - T1) - (T3 - T2) (RFC 5905, section 8), with
// T2 and T3 read in the program's era, so that a local clock in any year gets the server's.
NtpReply JudgeNtpReply(std::span<const std::byte> datagram, std::uint64_t nonce,
                       std::int64_t sentAt, std::chrono::nanoseconds roundTrip);
