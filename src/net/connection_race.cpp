#include "net/connection_race.h"

#include <algorithm>
#include <cstddef>

#include "net/error_codes.h"

namespace {

using Address = SocketApi::Address;

// The connects under way, oldest first: their sockets, side by side with the attempts they belong
// to and when each began.
struct UnderWay {
  std::vector<SocketApi::Handle> sockets;
  std::vector<std::size_t> attempts;
  std::vector<std::uint32_t> starts;

  void Remove(std::size_t index) {
    sockets.erase(sockets.begin() + static_cast<std::ptrdiff_t>(index));
    attempts.erase(attempts.begin() + static_cast<std::ptrdiff_t>(index));
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(index));
  }
};

}  // namespace

std::vector<Address> RaceOrder(std::vector<Address> addresses) {
  if (addresses.size() < 2) return addresses;
  std::vector<Address> first, other;
  const bool firstFamily = addresses.front().ipv6;
  for (Address& address : addresses) {
    (address.ipv6 == firstFamily ? first : other).push_back(std::move(address));
  }
  std::vector<Address> order;
  for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
    if (i < first.size()) order.push_back(std::move(first[i]));
    if (i < other.size()) order.push_back(std::move(other[i]));
  }
  return order;
}

RaceOutcome RaceConnect(SocketApi& sockets, TickCounter& ticks,
                        const std::vector<Address>& addresses, std::uint16_t port, int limitMs) {
  const std::vector<Address> order = RaceOrder(addresses);
  // One address needs no clock: its connect waits with the whole limit.
  const bool racing = order.size() > 1;
  const auto now = [&ticks, racing] { return racing ? ticks.GetTickCount() : 0u; };
  const auto since = [](std::uint32_t earlier, std::uint32_t later) {
    return static_cast<int>(later - earlier);  // the counter may wrap in between
  };

  RaceOutcome outcome;
  UnderWay underWay;
  std::uint32_t lastStart = now();
  std::size_t next = 0;
  bool startNext = true;
  for (;;) {
    if (startNext && next < order.size()) {
      const Address& to = order[next++];
      outcome.attempts.push_back(Attempt{to.text});
      SocketApi::Handle socket = SocketApi::kNoSocket;
      int error = sockets.OpenStream(to, socket);
      while (error != 0 && IsThisMachines(error) && !underWay.sockets.empty()) {
        // No descriptor left is this machine's failure, not the address's: the oldest attempt
        // under way, which has had the longest to be answered, gives its place up and counts as
        // timed out.
        outcome.attempts[underWay.attempts.front()].error = wsa::kTimedOut;
        sockets.ShutdownAndClose(underWay.sockets.front());
        underWay.Remove(0);
        error = sockets.OpenStream(to, socket);
      }
      Attempt& attempt = outcome.attempts.back();
      attempt.error = error;
      if (attempt.error != 0) continue;  // on to the next address at once
      attempt.opened = true;
      attempt.error = racing ? sockets.StartConnect(socket, to, port)
                             : sockets.Connect(socket, to, port, limitMs);
      if (attempt.error != 0) {
        sockets.ShutdownAndClose(socket);
        continue;
      }
      if (!racing) {
        outcome.socket = socket;
        outcome.address = attempt.address;
        return outcome;
      }
      lastStart = now();
      underWay.sockets.push_back(socket);
      underWay.attempts.push_back(outcome.attempts.size() - 1);
      underWay.starts.push_back(lastStart);
      startNext = false;
      continue;
    }
    if (underWay.sockets.empty()) break;  // every address has failed

    int waitMs = limitMs;
    if (racing) {
      const std::uint32_t t = now();
      if (limitMs > 0) {
        // The oldest attempt's limit passes first; at it, that attempt has timed out.
        waitMs = limitMs - since(underWay.starts.front(), t);
        if (waitMs <= 0) {
          outcome.attempts[underWay.attempts.front()].error = wsa::kTimedOut;
          sockets.ShutdownAndClose(underWay.sockets.front());
          underWay.Remove(0);
          startNext = true;
          continue;
        }
      }
      if (next < order.size()) {
        const int untilNext = kAttemptDelayMs - since(lastStart, t);
        if (untilNext <= 0) {
          startNext = true;
          continue;
        }
        waitMs = waitMs > 0 ? std::min(waitMs, untilNext) : untilNext;
      }
    }
    const auto end = sockets.WaitForConnect(underWay.sockets, waitMs);
    if (!end) {
      if (racing) continue;  // the next round tells which time ran out
      break;
    }
    if (end->error == 0) {
      outcome.socket = underWay.sockets[end->index];
      outcome.address = outcome.attempts[underWay.attempts[end->index]].address;
      underWay.Remove(end->index);
      for (const SocketApi::Handle loser : underWay.sockets) sockets.ShutdownAndClose(loser);
      return outcome;
    }
    outcome.attempts[underWay.attempts[end->index]].error = end->error;
    sockets.ShutdownAndClose(underWay.sockets[end->index]);
    underWay.Remove(end->index);
    startNext = true;
  }

  // What is still under way at the limit has timed out.
  for (std::size_t i = 0; i < underWay.sockets.size(); ++i) {
    outcome.attempts[underWay.attempts[i]].error = wsa::kTimedOut;
    sockets.ShutdownAndClose(underWay.sockets[i]);
  }
  return outcome;
}
