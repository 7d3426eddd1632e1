#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/counter.h"
#include "net/attempts.h"
#include "net/socket_api.h"

// What connecting to one of a host's addresses gave.
struct RaceOutcome {
  SocketApi::Handle socket = SocketApi::kNoSocket;  // the connection that stands, if one does

  std::string address;  // its address
  // Otherwise every attempt, in the order it was made, and why it failed (attempts.h tells whose
  // error is the connect's).
  std::vector<Attempt> attempts;
};

// The order the addresses are tried in (RFC 8305, section 4): the system's first, then the two
// families taking turns, each in the system's order.
std::vector<SocketApi::Address> RaceOrder(std::vector<SocketApi::Address> addresses);

// Connects to port of one of addresses (in the system's order) as today's clients do (RFC 8305,
// Happy Eyeballs): the first attempt starts at once, and the next one starts beside those under
// way whenever kAttemptDelayMs have passed since the last one began, or at once when one fails.
// The first connection that stands wins and every other attempt is closed. limitMs (none when 0
// or below) counts from each attempt's own start: one still under way then has timed out, and
// the next address starts at once, so that any number of silent addresses before one that
// answers cost a quarter of a second each. ticks is read only when there is more than one
// address.
RaceOutcome RaceConnect(SocketApi& sockets, TickCounter& ticks,
                        const std::vector<SocketApi::Address>& addresses, std::uint16_t port,
                        int limitMs);

// RFC 8305's Connection Attempt Delay, in milliseconds.
inline constexpr int kAttemptDelayMs = 250;
