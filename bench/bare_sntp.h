#pragma once

// A bare SNTP client in plain C calls, for the benchmarks to measure against: the same request
// with a random nonce, a connected socket, a wait for the reply, the same checks and the same
// arithmetic.

#ifdef _WIN32
#define _CRT_RAND_S  // rand_s, from the C library's stdlib.h
#endif
#include "ntp_server.h"  // the system's sockets first: Windows wants them before windows.h

#include <chrono>
#include <cstdint>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

#include "time_server.h"

namespace bare {

using Clock = std::chrono::steady_clock;

inline std::uint64_t BigEndian64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

inline std::uint64_t NtpNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const auto seconds = static_cast<std::uint64_t>(ns / 1'000'000'000) + 2'208'988'800u;
  const auto fraction = (static_cast<std::uint64_t>(ns % 1'000'000'000) << 32) / 1'000'000'000;
  return seconds << 32 | fraction;
}

// 64 bits from the system's source of randomness, as the nonce needs them.
inline std::uint64_t RandomBits() {
  std::uint64_t bits = 0;
#ifdef _WIN32
  unsigned int half = 0;
  rand_s(&half);
  bits = half;
  rand_s(&half);
  bits = bits << 32 | half;
#else
  if (getrandom(&bits, sizeof bits, 0) != sizeof bits) bits = 0;
#endif
  return bits;
}

// One query to port on 127.0.0.1: the offset in 2^-32 s, or 0 where the reply did not count.
inline std::int64_t Query(std::uint16_t port) {
  const NativeSocket fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in server = LoopbackAddress(port);
  connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  unsigned char packet[48] = {0x23};
  const std::uint64_t nonce = RandomBits();
  for (int i = 0; i < 8; ++i) packet[40 + i] = static_cast<unsigned char>(nonce >> (56 - 8 * i));
  const std::uint64_t t1 = NtpNow();
  const auto sent = Clock::now();
  send(fd, reinterpret_cast<const char*>(packet), sizeof packet, 0);
  std::int64_t offset = 0;
  unsigned char reply[1024];
  if (PollReadable(fd, 2500) > 0) {
    const auto count = recv(fd, reinterpret_cast<char*>(reply), sizeof reply, 0);
    const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sent);
    const std::uint64_t t4 = t1 + (static_cast<std::uint64_t>(span.count()) << 32) / 1'000'000'000;
    const std::uint64_t t2 = BigEndian64(reply + 32), t3 = BigEndian64(reply + 40);
    const bool counts = count >= 48 && (reply[0] & 7) == 4 && (reply[0] >> 6) != 3 &&
                        reply[1] >= 1 && reply[1] <= 15 && BigEndian64(reply + 24) == nonce &&
                        t2 != 0 && t3 != 0 && static_cast<std::int64_t>((t4 - t1) - (t3 - t2)) >= 0;
    if (counts) {
      offset = static_cast<std::int64_t>(t2 - t1) / 2 + static_cast<std::int64_t>(t3 - t4) / 2;
    }
  }
  CloseSocket(fd);
  return offset;
}

}  // namespace bare
