#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One attempt at one of a host's addresses, as the race over them makes it, and how it failed.
struct Attempt {
  std::string address;
  bool opened = false;  // a socket was made for it
  int error = 0;        // a Windows Sockets number; 0 while it has not failed
};

// How far an attempt got before it failed, from the least far to the furthest.
enum class Reach {
  kNeverLeft,    // it never left this machine: no socket, no local port, no such family
  kNoWayToHost,  // network or host unreachable or down
  kUnanswered,   // sent, and never answered
  kAnswered,     // the host answered: refused, reset
};
Reach HowFar(const Attempt& attempt);

// Whether an error is this machine's rather than the address's: no descriptor left, no buffer.
// Such an attempt waits for room, where another attempt under way may give it back.
bool IsThisMachines(int error);

// The attempt whose error is the host's when every one failed: the one that got furthest, the
// first made of those that got as far.
std::size_t Furthest(const std::vector<Attempt>& attempts);

// Raises what the furthest attempt's error means: no socket (EIdInvalidSocket), no local port
// (EIdCouldNotBindSocket), else EIdSocketError with its number. Where host was a name, not an
// address, the error names it and every attempt (for the reason the Linux program adds); replies
// becomes the error's WhatCameBack.
[[noreturn]] void RaiseFailure(const std::string& host, bool byName, std::vector<Attempt> attempts,
                               std::string replies = {});
