#include "timeproto/sntp_client.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "net/attempts.h"
#include "net/connection_race.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "net/host_name.h"
#include "nts/ntp_fields.h"
#include "timeproto/zone_offset.h"

namespace {

using Address = SocketApi::Address;
using Handle = SocketApi::Handle;

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// Room for a reply with extension fields; a longer one arrives cut, and only its header is read.
constexpr std::size_t kDatagramRoom = 1024;

// 64 random bits: what only a reply to the request can echo.
std::uint64_t Nonce(std::random_device& random) {
  return std::uint64_t{random()} << 32 | random();
}

Bytes RandomBytes(std::random_device& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

ByteView AsBytes(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::span<const std::byte> AsDatagram(const Bytes& bytes) {
  return std::as_bytes(std::span(bytes));
}

// NTS's kiss code: the server could not use the cookie.
constexpr const char* kNtsNak = "NTSN";

// "1 reply ignored: it did not echo this request", each reason once.
std::string IgnoredText(const std::vector<std::string>& reasons) {
  std::string text = std::to_string(reasons.size()) +
                     (reasons.size() == 1 ? " reply ignored: " : " replies ignored: ");
  std::vector<std::string> said;
  for (const std::string& reason : reasons) {
    if (std::find(said.begin(), said.end(), reason) != said.end()) continue;
    text += (said.empty() ? "" : ", ") + reason;
    said.push_back(reason);
  }
  return text;
}

// What an NTS query's requests carry and its replies are checked with.
struct NtsRequests {
  Aes128& aes;
  SivKey clientKey, serverKey;
  Bytes cookie;
};

// One query over a host's addresses: the asking (a request to each address in turn, on its
// schedule) apart from the dispatch (what each datagram that comes back means), and what every
// address gave.
class Asking {
 public:
  struct System {
    SocketApi& sockets;
    LocalClock& clock;
    MonotonicClock& monotonic;
    std::random_device& random;
    const NtsRequests* nts;  // null: plain NTP
  };

  Asking(const System& system, std::vector<Address> order, std::uint16_t port,
         std::int32_t timeoutMs)
      : system_(system),
        order_(std::move(order)),
        port_(port),
        timeoutNs_(std::int64_t{timeoutMs} * kNanosecondsPerMillisecond),
        dueNs_(system.monotonic.Nanoseconds()) {}
  ~Asking() {
    for (const Handle socket : sockets_) system_.sockets.CloseDatagram(socket);
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;

  // Sends the next address its request once its moment has come: true when one was asked (or
  // failed at once).
  bool AskWhenDue() {
    if (next_ >= order_.size() || system_.monotonic.Nanoseconds() < dueNs_) return false;
    Ask(order_[next_++]);
    return true;
  }

  // Every address has been asked, and none waits for its reply any more: because each has
  // answered or failed, or because the query's time is up.
  bool Over() const {
    if (next_ < order_.size()) return false;
    return sockets_.empty() ||
           (timeoutNs_ > 0 && system_.monotonic.Nanoseconds() >= lastSentDueNs_ + timeoutNs_);
  }

  // Milliseconds until the next moment of the schedule (the next address due, or the query's end),
  // rounded up, so that a wait never ends before its moment; 0: without limit.
  int WaitMs() const {
    std::int64_t until = dueNs_;
    if (next_ >= order_.size()) {
      if (timeoutNs_ <= 0) return 0;
      until = lastSentDueNs_ + timeoutNs_;
    }
    const std::int64_t left = until - system_.monotonic.Nanoseconds();
    return static_cast<int>(std::max<std::int64_t>(
        1, (left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
  }

  std::span<const Handle> Sockets() const { return sockets_; }

  // Takes every datagram that has arrived on the index-th socket until one settles its request:
  // the reply that gives a time, if one does.
  std::optional<NtpReply> Dispatch(std::size_t index) {
    std::array<std::byte, kDatagramRoom> datagram{};
    for (;;) {
      const SocketApi::Result received = system_.sockets.ReceiveDatagram(sockets_[index], datagram);
      const std::int64_t takenNs = system_.monotonic.Nanoseconds();
      if (received.error == wsa::kWouldBlock) return std::nullopt;
      const Request request = requests_[index];
      if (received.error != 0) {
        attempts_[request.attempt].error = received.error;
        Settle(index);
        return std::nullopt;
      }
      // T4 is the arrival: the datagram's age, where the system stamped it, takes out the time it
      // waited to be taken (the client's own steps after its request, on a loopback that answers
      // before the client waits). An age that would put the arrival before the request (the
      // system's clock stepped meanwhile) says nothing, and the moment it was taken stands.
      const bool aged = received.ageNs > 0 && received.ageNs <= takenNs - request.sentNs;
      const std::int64_t receivedNs = takenNs - (aged ? received.ageNs : 0);
      const auto got = std::span(datagram).first(received.count);
      NtpReply reply = JudgeNtpReply(got, request.nonce, request.sentAt,
                                     std::chrono::nanoseconds{receivedNs - request.sentNs});
      if (system_.nts != nullptr && reply.kind != NtpReply::kIgnored)
        Authenticate(reply, got, request);
      switch (reply.kind) {
        case NtpReply::kIgnored:
          ignored_[request.attempt].push_back(std::move(reply.why));
          continue;
        case NtpReply::kRefused:
        case NtpReply::kNoTime:
          answers_.push_back(attempts_[request.attempt].address + " " + reply.why);
          answered_[request.attempt] = true;
          Settle(index);
          return std::nullopt;
        case NtpReply::kTime:
          peer_ = attempts_[request.attempt].address;
          return reply;
      }
    }
  }

  const std::string& Peer() const { return peer_; }

  // The addresses that answered without a time, each with what it said: "192.0.2.1 refused the
  // query (kiss code DENY)"; empty where none did.
  std::string Answers() const {
    std::string text;
    for (const std::string& answer : answers_) text += (text.empty() ? "" : "; ") + answer;
    return text;
  }

  // What came back from every other address that was asked, once the query has ended without a
  // time; the requests still waiting then were never answered.
  std::string WhatCameBack() {
    for (const Request& request : requests_) attempts_[request.attempt].error = wsa::kTimedOut;
    std::string text;
    for (std::size_t i = 0; i < attempts_.size(); ++i) {
      std::string heard;
      if (!ignored_[i].empty()) {
        heard = IgnoredText(ignored_[i]);
      } else if (attempts_[i].error == wsa::kTimedOut) {
        heard = "no reply";
      }
      if (answered_[i] || heard.empty()) continue;
      text += (text.empty() ? "" : "; ") + attempts_[i].address + ": " + heard;
    }
    return text;
  }

  std::vector<Attempt> TakeAttempts() { return std::move(attempts_); }

 private:
  struct Request {
    std::size_t attempt;  // its place among the attempts
    std::uint64_t nonce;  // the transmit timestamp it carried
    std::int64_t sentAt;  // the wall clock when it went (T1), nanoseconds since 1970
    std::int64_t sentNs;  // the monotonic clock then
    Bytes uniqueId;       // NTS: the identifier it carried
  };

  void Ask(const Address& to) {
    attempts_.push_back(Attempt{to.text});
    ignored_.emplace_back();
    answered_.push_back(false);
    Attempt& attempt = attempts_.back();
    Handle socket = SocketApi::kNoSocket;
    attempt.error = system_.sockets.OpenDatagram(to, socket);
    while (attempt.error != 0 && IsThisMachines(attempt.error) && !sockets_.empty()) {
      // No descriptor left is this machine's failure, not the address's: the oldest request, which
      // has had the longest to be answered, gives its place up and counts as unanswered.
      attempts_[requests_.front().attempt].error = wsa::kTimedOut;
      Remove(0);
      attempt.error = system_.sockets.OpenDatagram(to, socket);
    }
    const std::int64_t due = dueNs_;
    dueNs_ += std::int64_t{kAttemptDelayMs} * kNanosecondsPerMillisecond;
    if (attempt.error != 0) {
      AskNextAtOnce();
      return;
    }
    attempt.opened = true;
    const std::uint64_t nonce = Nonce(system_.random);
    const auto header = NtpRequest(nonce);
    Bytes uniqueId, request(reinterpret_cast<const std::uint8_t*>(header.data()),
                            reinterpret_cast<const std::uint8_t*>(header.data()) + header.size());
    if (system_.nts != nullptr) {
      uniqueId = RandomBytes(system_.random, kNtsUniqueIdBytes);
      request = NtsRequest(system_.nts->aes, system_.nts->clientKey, request, uniqueId,
                           system_.nts->cookie, RandomBytes(system_.random, kNtsNonceBytes));
    }
    attempt.error = system_.sockets.StartConnect(socket, to, port_);
    const std::int64_t sentAt = system_.clock.UnixNanoseconds();
    const std::int64_t sentNs = system_.monotonic.Nanoseconds();
    if (attempt.error == 0) {
      attempt.error = system_.sockets.SendDatagram(socket, AsDatagram(request));
    }
    if (attempt.error != 0) {
      system_.sockets.CloseDatagram(socket);
      AskNextAtOnce();
      return;
    }
    sockets_.push_back(socket);
    requests_.push_back({attempts_.size() - 1, nonce, sentAt, sentNs, std::move(uniqueId)});
    lastSentDueNs_ = due;
  }

  // NTS: the fields decide. A reply that does not verify is no reply to the request, a refusal
  // included, since anyone on the path could send one; an NTS NAK for this request is the
  // server's refusal.
  void Authenticate(NtpReply& reply, std::span<const std::byte> datagram,
                    const Request& request) const {
    const bool nak = reply.kind == NtpReply::kRefused && reply.kissCode == kNtsNak;
    const NtsReplyCheck check = CheckNtsReply(system_.nts->aes, system_.nts->serverKey,
                                              AsBytes(datagram), request.uniqueId, nak);
    if (check.kind == NtsReplyCheck::kAuthentic) return;
    reply.kind = check.kind == NtsReplyCheck::kRefused ? NtpReply::kRefused : NtpReply::kIgnored;
    reply.why = check.why;
  }

  // A request is settled (answered or failed): the next address is asked at once.
  void Settle(std::size_t index) {
    Remove(index);
    AskNextAtOnce();
  }

  void AskNextAtOnce() { dueNs_ = std::min(dueNs_, system_.monotonic.Nanoseconds()); }

  void Remove(std::size_t index) {
    system_.sockets.CloseDatagram(sockets_[index]);
    sockets_.erase(sockets_.begin() + static_cast<std::ptrdiff_t>(index));
    requests_.erase(requests_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  System system_;
  const std::vector<Address> order_;
  const std::uint16_t port_;
  const std::int64_t timeoutNs_;
  std::size_t next_ = 0;
  // Monotonic moments: when the next address is due (each 250 ms after the one before, on a fixed
  // schedule, or at once after an answer), and when the last request sent was.
  std::int64_t dueNs_;
  std::int64_t lastSentDueNs_ = 0;

  // The requests that wait for their reply: their sockets side by side with what each was sent.
  std::vector<Handle> sockets_;
  std::vector<Request> requests_;

  // By attempt: how it ended, the reasons of the datagrams passed over, whether it answered.
  std::vector<Attempt> attempts_;
  std::vector<std::vector<std::string>> ignored_;
  std::vector<bool> answered_;
  std::vector<std::string> answers_;
  std::string peer_;
};

}  // namespace

TSntpClient::TSntpClient(TComponent* owner, const System& system)
    : SocketLayerUse(system.sockets),
      TComponent(owner),
      sockets_(system.sockets),
      clock_(system.clock),
      monotonic_(system.monotonic),
      zone_(system.zone) {}

struct TSntpClient::NtsSession {
  NtsRequests requests;
  std::string host;
  std::uint16_t port;
};

std::optional<TSntpClient::NtsSession> TSntpClient::ExchangeKeys() {
  const NtsSystem nts = Nts();
  TIdTCPClient connection(nullptr, sockets_, nts.ticks);
  connection.Host = Host;
  connection.Port = Port;
  connection.Connect();
  std::string server = Host;
  // A host in brackets is an IPv6 address; the certificate names it without them.
  if (server.size() > 2 && server.front() == '[' && server.back() == ']') {
    server = server.substr(1, server.size() - 2);
  }
  NtsKeys keys;
  try {
    keys = nts.keyExchange.Exchange(connection.Socket(), server, Trust, Timeout);
  } catch (const ENtsRefused& refused) {
    Certificate = nts.keyExchange.CertificateText();
    WhyNoTime = Host + ": " + refused.what();
    return std::nullopt;
  }
  Certificate = nts.keyExchange.CertificateText();
  connection.Disconnect();
  return NtsSession{
      {nts.aes, keys.clientToServer, keys.serverToClient, keys.answer.cookies.front()},
      keys.answer.server.value_or(Host),
      keys.answer.port.value_or(kNtpPort)};
}

bool TSntpClient::Query() {
  WhyNoTime.clear();
  WhatCameBack.clear();
  PeerAddress.clear();
  Certificate.clear();
  const std::optional<NtsSession> nts = Nts ? ExchangeKeys() : std::nullopt;
  if (Nts && !nts) return false;
  const std::string& asked = nts ? nts->host : Host;
  const HostAddresses host = AddressesOfHost(sockets_, asked);
  Asking asking({sockets_, clock_, monotonic_, random_, nts ? &nts->requests : nullptr},
                RaceOrder(host.addresses), nts ? nts->port : static_cast<std::uint16_t>(Port),
                Timeout);
  while (!asking.Over()) {
    if (asking.AskWhenDue()) continue;
    const SocketApi::DatagramWait wait =
        sockets_.WaitForDatagram(asking.Sockets(), asking.WaitMs());
    if (wait.error != 0) {
      EIdSocketError failed(wait.error);
      failed.WhatCameBack = asking.WhatCameBack();
      throw failed;
    }
    if (!wait.ready) continue;  // the next round tells which moment has come
    if (const std::optional<NtpReply> reply = asking.Dispatch(*wait.ready)) {
      Offset = reply->offset;
      Delay = reply->delay;
      Stratum = reply->stratum;
      PeerAddress = asking.Peer();
      return true;
    }
  }

  WhatCameBack = asking.WhatCameBack();
  WhyNoTime = asking.Answers();
  if (!WhyNoTime.empty()) return false;
  std::vector<Attempt> attempts = asking.TakeAttempts();
  if (HowFar(attempts[Furthest(attempts)]) == Reach::kUnanswered) {
    EIdReadTimeout timedOut;
    timedOut.WhatCameBack = WhatCameBack;
    throw timedOut;
  }
  RaiseFailure(asked, host.byName, std::move(attempts), WhatCameBack);
}

LocalTime TSntpClient::Corrected(const LocalTime& reading) {
  const std::int64_t moment = UnixNanosecondsOf(reading) + Offset.count();
  std::int64_t seconds = moment / kNanosecondsPerSecond;
  if (moment % kNanosecondsPerSecond < 0) --seconds;
  return LocalTimeAt(moment, ZoneOffsetAt(zone_, seconds));
}
