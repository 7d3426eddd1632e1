#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "net/errors.h"
#include "timeproto/idtime.h"

// What one exchange of a client gave: the count, or the error's text; how long it took, and the
// delay the client measured.
struct Outcome {
  std::uint32_t count = 0;
  std::string error;
  std::chrono::milliseconds took{};
  std::uint32_t oneWayDelay = 0;
};

inline Outcome Exchange(TIdTime& client) {
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  try {
    outcome.count = client.ReadServerSeconds();
  } catch (const EIdException& e) {
    outcome.error = e.Message;
  }
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  outcome.oneWayDelay = client.OneWayDelay;
  return outcome;
}
