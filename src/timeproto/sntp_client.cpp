#include "timeproto/sntp_client.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/printable_text.h"
#include "net/attempts.h"
#include "net/connection_race.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "net/host_name.h"
#include "timeproto/zone_offset.h"

namespace {

using Address = SocketApi::Address;
using Handle = SocketApi::Handle;

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// Room for a reply with extension fields; a longer one arrives cut, and only its header is read.
constexpr std::size_t kDatagramRoom = 1024;

// The requests that wait for their reply: their sockets side by side with what each was sent.
struct Asked {
  struct Request {
    std::size_t attempt;  // its place among the attempts
    std::uint64_t nonce;  // the transmit timestamp it carried
    NtpTimestamp sentAt;  // the wall clock when it went (T1)
    std::int64_t sentNs;  // the monotonic clock then
  };
  std::vector<Handle> sockets;
  std::vector<Request> requests;

  void Remove(SocketApi& api, std::size_t index) {
    api.CloseDatagram(sockets[index]);
    sockets.erase(sockets.begin() + static_cast<std::ptrdiff_t>(index));
    requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(index));
  }
};

// Closes every request's socket however the query is left.
struct CloseOnExit {
  SocketApi& api;
  Asked& asked;
  ~CloseOnExit() {
    for (const Handle socket : asked.sockets) api.CloseDatagram(socket);
  }
};

// 64 random bits: what only a reply to the request can echo.
std::uint64_t Nonce(std::random_device& random) {
  return std::uint64_t{random()} << 32 | random();
}

// Milliseconds from a monotonic reading to a later moment, rounded up (a wait that ended before
// its moment would only be waited again); 0 or below once the moment has come.
int MillisecondsUntil(std::int64_t momentNs, std::int64_t nowNs) {
  const std::int64_t left = momentNs - nowNs;
  return left <= 0 ? 0
                   : static_cast<int>((left + kNanosecondsPerMillisecond - 1) /
                                      kNanosecondsPerMillisecond);
}

}  // namespace

TSntpClient::TSntpClient(TComponent* owner, const System& system)
    : SocketLayerUse(system.sockets),
      TComponent(owner),
      sockets_(system.sockets),
      clock_(system.clock),
      monotonic_(system.monotonic),
      zone_(system.zone) {}

bool TSntpClient::Query() {
  WhyNoTime.clear();
  PeerAddress.clear();
  const HostAddresses host = AddressesOfHost(sockets_, Host);
  const std::vector<Address> order = RaceOrder(host.addresses);
  const auto port = static_cast<std::uint16_t>(Port);

  std::vector<Attempt> attempts;
  Asked asked;
  const CloseOnExit closer{sockets_, asked};
  std::array<std::byte, kDatagramRoom> datagram{};
  std::string unsynchronised;  // the address that said its clock is not synchronised
  std::size_t next = 0;
  bool askNext = true;
  bool waitingForRoom = false;  // the next address waits for a request to be settled
  std::int64_t lastSentNs = 0;
  for (;;) {
    if (askNext && next < order.size()) {
      const Address& to = order[next++];
      Attempt& attempt = attempts.emplace_back(Attempt{to.text});
      Handle socket = SocketApi::kNoSocket;
      attempt.error = sockets_.OpenDatagram(to, socket);
      if (attempt.error != 0 && IsThisMachines(attempt.error) && !asked.sockets.empty()) {
        // No descriptor left is this machine's failure, not the address's: the address is asked
        // once a request under way has been settled and given its socket back.
        attempts.pop_back();
        --next;
        askNext = false;
        waitingForRoom = true;
        continue;
      }
      if (attempt.error != 0) continue;  // on to the next address at once
      attempt.opened = true;
      const std::uint64_t nonce = Nonce(random_);
      const auto request = NtpRequest(nonce);
      attempt.error = sockets_.StartConnect(socket, to, port);
      const NtpTimestamp sentAt = NtpTimestampOf(clock_.UnixNanoseconds());
      const std::int64_t sentNs = monotonic_.Nanoseconds();
      if (attempt.error == 0) attempt.error = sockets_.SendDatagram(socket, request);
      if (attempt.error != 0) {
        sockets_.CloseDatagram(socket);
        continue;
      }
      asked.sockets.push_back(socket);
      asked.requests.push_back({attempts.size() - 1, nonce, sentAt, sentNs});
      lastSentNs = sentNs;
      askNext = false;
      continue;
    }
    if (asked.sockets.empty()) break;  // every address has answered without a time, or failed

    // The next address is asked kAttemptDelayMs after the last request; after the last address,
    // the query waits until Timeout has passed since its request. An address that waits for room
    // waits until a request is settled: at the latest when the oldest one's time is up.
    const std::int64_t nowNs = monotonic_.Nanoseconds();
    const std::int64_t timeoutNs = std::int64_t{Timeout} * kNanosecondsPerMillisecond;
    int waitMs = 0;  // without limit
    if (waitingForRoom) {
      if (Timeout > 0) {
        const Asked::Request oldest = asked.requests.front();
        waitMs = MillisecondsUntil(oldest.sentNs + timeoutNs, nowNs);
        if (waitMs <= 0) {
          attempts[oldest.attempt].error = wsa::kTimedOut;
          asked.Remove(sockets_, 0);
          askNext = true;
          waitingForRoom = false;
          continue;
        }
      }
    } else if (next < order.size()) {
      waitMs = MillisecondsUntil(lastSentNs + kAttemptDelayMs * kNanosecondsPerMillisecond, nowNs);
      if (waitMs <= 0) {
        askNext = true;
        continue;
      }
    } else if (Timeout > 0) {
      waitMs = MillisecondsUntil(lastSentNs + timeoutNs, nowNs);
      if (waitMs <= 0) break;
    }
    const std::optional<std::size_t> ready = sockets_.WaitForDatagram(asked.sockets, waitMs);
    if (!ready) continue;  // the next round tells which time ran out

    // Every datagram that has arrived on the socket, until one settles its request.
    for (;;) {
      const SocketApi::Result received = sockets_.ReceiveDatagram(asked.sockets[*ready], datagram);
      const std::int64_t receivedNs = monotonic_.Nanoseconds();
      if (received.error == wsa::kWouldBlock) break;
      const Asked::Request request = asked.requests[*ready];
      Attempt& attempt = attempts[request.attempt];
      if (received.error != 0) {
        attempt.error = received.error;
        asked.Remove(sockets_, *ready);
        askNext = true;
        waitingForRoom = false;
        break;
      }
      const NtpTimestamp receivedAt =
          NtpAdvanced(request.sentAt, std::chrono::nanoseconds{receivedNs - request.sentNs});
      const NtpReply reply = JudgeNtpReply(std::span(datagram).first(received.count), request.nonce,
                                           request.sentAt, receivedAt);
      if (reply.kind == NtpReply::kIgnored) continue;
      if (reply.kind == NtpReply::kKissOfDeath) {
        WhyNoTime = attempt.address + " refused the query (kiss code " +
                    PrintableText(reply.kissCode) + ")";
        return false;
      }
      if (reply.kind == NtpReply::kUnsynchronised) {
        if (unsynchronised.empty()) unsynchronised = attempt.address;
        asked.Remove(sockets_, *ready);
        askNext = true;
        waitingForRoom = false;
        break;
      }
      Offset = reply.offset;
      Delay = reply.delay;
      Stratum = reply.stratum;
      PeerAddress = attempt.address;
      return true;
    }
  }

  if (!unsynchronised.empty()) {
    WhyNoTime = unsynchronised + " says its clock is not synchronised (leap indicator 3)";
    return false;
  }
  // What is still asked at the limit has not answered.
  for (const Asked::Request& request : asked.requests) {
    attempts[request.attempt].error = wsa::kTimedOut;
  }
  if (HowFar(attempts[Furthest(attempts)]) == Reach::kUnanswered) throw EIdReadTimeout();
  RaiseFailure(Host, host.byName, std::move(attempts));
}

LocalTime TSntpClient::Corrected(const LocalTime& reading) {
  const std::int64_t moment = UnixNanosecondsOf(reading) + Offset.count();
  std::int64_t seconds = moment / kNanosecondsPerSecond;
  if (moment % kNanosecondsPerSecond < 0) --seconds;
  return LocalTimeAt(moment, ZoneOffsetAt(zone_, seconds));
}
