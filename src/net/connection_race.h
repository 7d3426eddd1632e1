#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/counter.h"
#include "net/socket_api.h"

// What connecting to one of a host's addresses gave.
struct RaceOutcome {
  SocketApi::Handle socket = SocketApi::kNoSocket;  // the connection that stands, if one does

  // Otherwise every attempt, in the order it was made, and why it failed.
  struct Attempt {
    std::string address;
    bool opened = false;  // a socket was made for it
    int error = 0;
  };
  std::vector<Attempt> attempts;
  // The attempt that got furthest, whose error is the connect's: one the host answered
  // (refused, reset) over one that timed out, over one without a way to the host (network or
  // host unreachable or down), over one that never left this machine (no socket, no local port,
  // no such address family); the first made of those that got as far.
  std::size_t furthest = 0;
};

// The order the addresses are tried in (RFC 8305, section 4): the system's first, then the two
// families taking turns, each in the system's order.
std::vector<SocketApi::Address> RaceOrder(std::vector<SocketApi::Address> addresses);

// Connects to port of one of addresses (in the system's order) as today's clients do (RFC 8305,
// Happy Eyeballs): the first attempt starts at once, and the next one starts beside those under
// way whenever kAttemptDelayMs have passed since the last one began, or at once when one fails.
// The first connection that stands wins and every other attempt is closed. limitMs (none when 0
// or below) counts from the first attempt; what is still under way then has timed out. ticks is
// read only when there is more than one address.
RaceOutcome RaceConnect(SocketApi& sockets, TickCounter& ticks,
                        const std::vector<SocketApi::Address>& addresses, std::uint16_t port,
                        int limitMs);

// RFC 8305's Connection Attempt Delay, in milliseconds.
inline constexpr int kAttemptDelayMs = 250;
