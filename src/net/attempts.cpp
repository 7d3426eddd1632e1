/*
 * Condenses the failed attempts at one host into a single exception. HowFar ranks each attempt,
 * Furthest picks the best ranked, and RaiseFailure chooses the exception type from that one.
 */
#include "net/attempts.h"

#include "net/error_codes.h"
#include "net/errors.h"

namespace {

// A template, so that the throw keeps the concrete error type for its handlers.
template <class Error>
[[noreturn]] void Raise(Error error, std::string replies) {
  error.WhatCameBack = std::move(replies);
  throw error;
}

}  // namespace

Reach HowFar(const Attempt& attempt) {
  // Tested before the number, since an error from opening the socket could otherwise fall through
  // to kAnswered.
  if (!attempt.opened) return Reach::kNeverLeft;
  switch (attempt.error) {
    case wsa::kAddressInUse:
    case wsa::kAddressNotAvailable:
    case wsa::kAddressFamilyNotSupported:
      return Reach::kNeverLeft;
    case wsa::kNetworkDown:
    case wsa::kNetworkUnreachable:
    case wsa::kHostDown:
    case wsa::kHostUnreachable:
      return Reach::kNoWayToHost;
    case wsa::kTimedOut:
      return Reach::kUnanswered;
    default:
      return Reach::kAnswered;
  }
}

bool IsThisMachines(int error) {
  return error == wsa::kTooManyOpenFiles || error == wsa::kNoBuffers;
}

std::size_t Furthest(const std::vector<Attempt>& attempts) {
  std::size_t furthest = 0;
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    // Strictly greater, so the earlier attempt keeps a tie: kUnanswered, kAnswered, kAnswered
    // gives index 1. An empty list gives 0, so RaiseFailure needs at least one attempt.
    if (HowFar(attempts[i]) > HowFar(attempts[furthest])) furthest = i;
  }
  return furthest;
}

void RaiseFailure(const std::string& host, bool byName, std::vector<Attempt> attempts,
                  std::string replies) {
  const Attempt& furthest = attempts[Furthest(attempts)];
  if (!furthest.opened) Raise(EIdInvalidSocket(), std::move(replies));
  // A socket binds its local end itself; "in use" means it found no local port.
  if (furthest.error == wsa::kAddressInUse) Raise(EIdCouldNotBindSocket(), std::move(replies));
  EIdSocketError failed(furthest.error);
  if (byName) {
    failed.Host = host;
    for (Attempt& attempt : attempts) {
      failed.Attempts.push_back({std::move(attempt.address), attempt.error});
    }
  }
  Raise(std::move(failed), std::move(replies));
}
