/*
 * Runs the key exchange over a given TLS connection under a single time limit. ExchangeNtsKeys
 * takes the handshake, the request and each read of the answer through Within, which gives a step
 * the milliseconds left and turns its timeout into one for the whole exchange. The pieces go to an
 * NtsKeReader until it is done or failed, and the keys are exported only after a complete answer.
 */
#include "nts/key_exchange.h"

#include <array>

#include "nts/wipe.h"

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

// "2.5 s", "10 s"
std::string SecondsText(int milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (const int rest = milliseconds % 1000; rest != 0) {
    // Padding to three digits keeps the place value: 2050 leaves 50, which becomes "050", then
    // "05", giving "2.05 s". As rest is not 0, the loop that strips zeros stops at a digit.
    std::string fraction = std::to_string(rest);
    fraction.insert(0, 3 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

// The one limit of the whole exchange, on the monotonic clock.
class Deadline {
 public:
  Deadline(MonotonicClock& monotonic, int timeoutMs)
      : monotonic_(monotonic),
        timeoutMs_(timeoutMs),
        endNs_(monotonic.Nanoseconds() + std::int64_t{timeoutMs} * kNanosecondsPerMillisecond) {}

  // What is left for the next step, rounded up to a millisecond; at the limit the exchange ends,
  // naming the step it was in.
  int LeftMs(const char* step) const {
    const std::int64_t left = endNs_ - monotonic_.Nanoseconds();
    if (left <= 0) TimedOut(step);
    // Rounding up keeps the result at 1 or more: with 1 ns left a step gets 1 ms, not a limit of
    // 0.
    return static_cast<int>((left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond);
  }

  [[noreturn]] void TimedOut(const char* step) const {
    EIdReadTimeout timedOut;
    timedOut.WhatCameBack =
        "the key exchange did not answer within " + SecondsText(timeoutMs_) + ", " + step;
    throw timedOut;
  }

 private:
  MonotonicClock& monotonic_;
  const int timeoutMs_;
  const std::int64_t endNs_;
};

// A step of the connection, whose own limit passing is the exchange's, with the step named.
template <class Step>
auto Within(const Deadline& deadline, const char* step, Step&& run) {
  // LeftMs is inside the try too: its own timeout is caught and raised again with the same step
  // and text. Other exceptions pass through.
  try {
    return run(deadline.LeftMs(step));
  } catch (const EIdReadTimeout&) {
    deadline.TimedOut(step);
  }
}

}  // namespace

std::string NtsTlsName(std::string host) {
  // "[::1]" becomes "::1"; a bare "[]" stays as it is, since nothing would be left.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

NtsKeys::~NtsKeys() {
  Wipe(clientToServer);
  Wipe(serverToClient);
  for (Bytes& cookie : answer.cookies) Wipe(cookie);
}

NtsKeys ExchangeNtsKeys(NtsTlsConnection& tls, MonotonicClock& monotonic, int timeoutMs) {
  const Deadline deadline(monotonic, timeoutMs);
  NtsKeys keys;
  keys.certificate =
      Within(deadline, "in the TLS handshake", [&](int leftMs) { return tls.Handshake(leftMs); });
  const Bytes request = NtsKeRequest();
  Within(deadline, "while its request was sent", [&](int leftMs) {
    tls.Send(request, leftMs);
    return 0;
  });
  NtsKeReader reader;
  std::array<std::uint8_t, 4096> piece{};
  while (reader.state() == NtsKeReader::State::kMore) {
    const std::size_t count =
        Within(deadline, "in its answer", [&](int leftMs) { return tls.Receive(piece, leftMs); });
    if (count == 0) {
      // The state is still kMore here, so Closed turns it to failed and the loop ends.
      reader.Closed();
    } else {
      reader.Take(piece.data(), count);
    }
  }
  Wipe(piece);
  if (reader.state() == NtsKeReader::State::kFailed) throw ENtsRefused(reader.why());
  keys.answer = reader.TakeAnswer();
  keys.clientToServer = tls.ExportKey(false);
  keys.serverToClient = tls.ExportKey(true);
  return keys;
}
