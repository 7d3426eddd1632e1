#include "timeproto/sntp_client.h"

#include <algorithm>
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
#include "nts/wipe.h"
#include "timeproto/zone_offset.h"

namespace {

using Address = SocketApi::Address;
using Handle = SocketApi::Handle;

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// Room for the largest datagram there is (a UDP payload over IPv4 is at most 65 507 bytes), so
// that every reply is read whole, whatever its extension fields.
constexpr std::size_t kDatagramRoom = 65536;
// An address that stays silent is asked again, at most twice: the second request 2 s after the
// first was due and the third 4 s after the second, so that no server sees two of ours within 2 s
// (the rate that ntpd's `limited` and chrony's defaults allow) and one that is down costs three
// datagrams.
constexpr std::int64_t kRetryAfterNs[] = {2 * kNanosecondsPerSecond, 4 * kNanosecondsPerSecond};
constexpr int kRequestsPerAddress = 3;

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

// The datagrams of one address that answered no request: each reason once, with how many gave it.
class Ignored {
 public:
  void Add(std::string reason) {
    ++total_;
    const auto said = std::find(reasons_.begin(), reasons_.end(), reason);
    if (said == reasons_.end()) reasons_.push_back(std::move(reason));
  }
  bool empty() const { return total_ == 0; }
  // "1 reply ignored: it did not echo this request"
  std::string Text() const {
    std::string text =
        std::to_string(total_) + (total_ == 1 ? " reply ignored: " : " replies ignored: ");
    for (std::size_t i = 0; i < reasons_.size(); ++i) text += (i == 0 ? "" : ", ") + reasons_[i];
    return text;
  }

 private:
  std::size_t total_ = 0;
  std::vector<std::string> reasons_;  // a handful at most: the judges have few of them
};

// What an NTS query's requests carry and its replies are checked with.
struct NtsRequests {
  Aes128& aes;
  const SivKey& clientKey;
  const SivKey& serverKey;
  const std::vector<Bytes>& cookies;
  std::size_t used = 0;

  // The next cookie not yet sent: each goes in one request only, so that no two requests can be
  // linked (RFC 8915, section 6).
  const Bytes* NextCookie() { return &cookies.at(used++); }
};

// One query over a host's addresses: the asking (each address's requests, on their schedule)
// apart from the dispatch (what each datagram that comes back means), and what every address
// gave.
class Asking {
 public:
  struct System {
    SocketApi& sockets;
    LocalClock& clock;
    MonotonicClock& monotonic;
    std::random_device& random;
    NtsRequests* nts;  // null: plain NTP
  };

  Asking(const System& system, std::vector<Address> order, std::uint16_t port,
         std::int32_t timeoutMs)
      : system_(system),
        order_(std::move(order)),
        port_(port),
        timeoutNs_(std::int64_t{timeoutMs} * kNanosecondsPerMillisecond),
        dueNs_(system.monotonic.Nanoseconds()),
        datagram_(kDatagramRoom) {}
  ~Asking() {
    for (const Handle socket : sockets_) system_.sockets.CloseDatagram(socket);
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;

  // Sends the request whose moment has come: a silent address's next one, else the next address's
  // first. True when one was sent (or failed at once).
  bool AskWhenDue() {
    const std::int64_t now = system_.monotonic.Nanoseconds();
    for (std::size_t i = 0; i < asked_.size(); ++i) {
      if (const auto due = RetryDue(i); due && *due <= now) {
        Send(i, *due, NextCookie());
        return true;
      }
    }
    if (next_ >= order_.size() || !CanAsk() || now < dueNs_) return false;
    const Bytes* cookie = NextCookie();
    const std::int64_t due = dueNs_;
    dueNs_ += std::int64_t{kAttemptDelayMs} * kNanosecondsPerMillisecond;
    attempts_.push_back(Attempt{order_[next_++].text});
    asked_.emplace_back();
    Send(asked_.size() - 1, due, cookie);
    return true;
  }

  // Every request has been sent, and none waits for its reply any more: because each address has
  // answered or failed, or because the query's time is up.
  bool Over() const { return !NextMomentNs() && (sockets_.empty() || TimeIsUp()); }

  // Milliseconds until the next moment of the schedule (a request due, or the query's end),
  // rounded up, so that a wait never ends before its moment; 0: without limit.
  int WaitMs() const {
    const std::optional<std::int64_t> moment = NextMomentNs();
    if (!moment && timeoutNs_ <= 0) return 0;
    const std::int64_t until = moment ? *moment : lastSentDueNs_ + timeoutNs_;
    const std::int64_t left = until - system_.monotonic.Nanoseconds();
    return static_cast<int>(std::max<std::int64_t>(
        1, (left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
  }

  std::span<const Handle> Sockets() const { return sockets_; }

  // Takes the datagrams that have arrived on the index-th socket until one settles its address or
  // a moment of the schedule comes, so that no flood holds the query past its end: the reply that
  // gives a time, if one does.
  std::optional<NtpReply> Dispatch(std::size_t index) {
    while (!MomentHasCome()) {
      const SocketApi::Result received =
          system_.sockets.ReceiveDatagram(sockets_[index], datagram_);
      const std::int64_t takenNs = system_.monotonic.Nanoseconds();
      if (received.error == wsa::kWouldBlock) return std::nullopt;
      const Request& request = requests_[index];
      const std::size_t from = request.attempt;
      if (received.error != 0) {
        attempts_[from].error = received.error;
        Settle(from);
        return std::nullopt;
      }
      // T4 is the arrival: the datagram's age, where the system stamped it, takes out the time it
      // waited to be taken (the client's own steps after its request, on a loopback that answers
      // before the client waits). An age that would put the arrival before the request (the
      // system's clock stepped meanwhile) says nothing, and the moment it was taken stands.
      const bool aged = received.ageNs > 0 && received.ageNs <= takenNs - request.sentNs;
      const std::int64_t receivedNs = takenNs - (aged ? received.ageNs : 0);
      const auto got = std::span<const std::byte>(datagram_).first(received.count);
      NtpReply reply = JudgeNtpReply(got, request.nonce, request.sentAt,
                                     std::chrono::nanoseconds{receivedNs - request.sentNs});
      if (system_.nts != nullptr && reply.kind != NtpReply::kIgnored)
        Authenticate(reply, got, request);
      switch (reply.kind) {
        case NtpReply::kIgnored:
          asked_[from].ignored.Add(std::move(reply.why));
          continue;
        case NtpReply::kRefused:
          if (system_.nts != nullptr && reply.kissCode == kNtsNak) {
            // Not authenticated: the outcome only where no genuine reply comes.
            asked_[from].nak = std::move(reply.why);
            continue;
          }
          [[fallthrough]];
        case NtpReply::kNoTime:
          answers_.push_back(attempts_[from].address + " " + reply.why);
          asked_[from].answered = true;
          Settle(from);
          return std::nullopt;
        case NtpReply::kTime:
          peer_ = from;
          return reply;
      }
    }
    return std::nullopt;
  }

  const std::string& Peer() const { return attempts_[peer_].address; }
  int PeerRequests() const { return asked_[peer_].requests; }

  // The addresses that answered without a time, each with what it said: "192.0.2.1 refused the
  // query (kiss code DENY)", then those whose only answer was an NTS NAK; empty where none did.
  std::string Answers() const {
    std::vector<std::string> said = answers_;
    for (std::size_t i = 0; i < asked_.size(); ++i) {
      if (!asked_[i].answered && !asked_[i].nak.empty()) {
        said.push_back(attempts_[i].address + " " + asked_[i].nak);
      }
    }
    std::string text;
    for (const std::string& answer : said) text += (text.empty() ? "" : "; ") + answer;
    return text;
  }

  // What came back from every other address that was asked, once the query has ended without a
  // time; the requests still waiting then were never answered.
  std::string WhatCameBack() {
    for (const Request& request : requests_) attempts_[request.attempt].error = wsa::kTimedOut;
    std::string text;
    for (std::size_t i = 0; i < attempts_.size(); ++i) {
      std::string heard;
      if (!asked_[i].ignored.empty()) {
        heard = asked_[i].ignored.Text();
      } else if (attempts_[i].error == wsa::kTimedOut) {
        heard = "no reply";
      }
      if (asked_[i].answered || !asked_[i].nak.empty() || heard.empty()) continue;
      text += (text.empty() ? "" : "; ") + attempts_[i].address + ": " + heard;
    }
    return text;
  }

  std::vector<Attempt> TakeAttempts() { return std::move(attempts_); }

 private:
  struct Request {
    std::size_t attempt;  // its address's place among the attempts
    std::uint64_t nonce;  // the transmit timestamp it carried
    std::int64_t sentAt;  // the wall clock when it went (T1), nanoseconds since 1970
    std::int64_t sentNs;  // the monotonic clock then
    Bytes uniqueId;       // NTS: the identifier it carried
  };
  // What one address has been sent and has given.
  struct Asked {
    int requests = 0;
    std::int64_t lastDueNs = 0;  // when its last request was due
    bool settled = false;        // it answered or failed: it is asked no more
    bool answered = false;
    std::string nak;  // why, where an NTS NAK came
    Ignored ignored;
  };

  // When the index-th address is due its next request: once it has had one, while it is silent.
  std::optional<std::int64_t> RetryDue(std::size_t index) const {
    const Asked& asked = asked_[index];
    if (asked.settled || asked.requests == 0 || asked.requests >= kRequestsPerAddress ||
        !CanAsk()) {
      return std::nullopt;
    }
    return asked.lastDueNs + kRetryAfterNs[asked.requests - 1];
  }

  // The next request due, of any address; nothing once none is left to send.
  std::optional<std::int64_t> NextMomentNs() const {
    std::optional<std::int64_t> moment;
    if (next_ < order_.size() && CanAsk()) moment = dueNs_;
    for (std::size_t i = 0; i < asked_.size(); ++i) {
      if (const auto due = RetryDue(i); due && (!moment || *due < *moment)) moment = due;
    }
    return moment;
  }

  bool TimeIsUp() const {
    return timeoutNs_ > 0 && system_.monotonic.Nanoseconds() >= lastSentDueNs_ + timeoutNs_;
  }

  // A request is due, or the query's time is up.
  bool MomentHasCome() const {
    const std::optional<std::int64_t> moment = NextMomentNs();
    return moment ? system_.monotonic.Nanoseconds() >= *moment : TimeIsUp();
  }

  // NTS: the next cookie, each in one request only. Plain NTP: none.
  const Bytes* NextCookie() { return system_.nts != nullptr ? system_.nts->NextCookie() : nullptr; }
  // Whether a request can be made: over NTS, only while a cookie is left, since a cookie sent
  // twice would link the requests.
  bool CanAsk() const {
    return system_.nts == nullptr || system_.nts->used < system_.nts->cookies.size();
  }

  // Sends the index-th address a request that was due at due, on a socket of its own (over NTS
  // with cookie).
  void Send(std::size_t index, std::int64_t due, const Bytes* cookie) {
    Asked& asked = asked_[index];
    Attempt& attempt = attempts_[index];
    ++asked.requests;
    asked.lastDueNs = due;
    const Address& to = order_[index];
    Handle socket = SocketApi::kNoSocket;
    int error = system_.sockets.OpenDatagram(to, socket);
    while (error != 0 && IsThisMachines(error) && !sockets_.empty()) {
      // No descriptor left is this machine's failure, not the address's: the oldest request, which
      // has had the longest to be answered, gives its place up and counts as unanswered.
      attempts_[requests_.front().attempt].error = wsa::kTimedOut;
      Remove(0);
      error = system_.sockets.OpenDatagram(to, socket);
    }
    if (error == 0) {
      attempt.opened = true;
      error = system_.sockets.StartConnect(socket, to, port_);
      if (error != 0) system_.sockets.CloseDatagram(socket);
    }
    if (error != 0) {
      attempt.error = error;
      Settle(index);
      return;
    }
    const std::uint64_t nonce = Nonce(system_.random);
    const auto header = NtpRequest(nonce);
    Bytes uniqueId, request(reinterpret_cast<const std::uint8_t*>(header.data()),
                            reinterpret_cast<const std::uint8_t*>(header.data()) + header.size());
    if (system_.nts != nullptr) {
      uniqueId = RandomBytes(system_.random, kNtsUniqueIdBytes);
      request = NtsRequest(system_.nts->aes, system_.nts->clientKey, request, uniqueId, *cookie,
                           RandomBytes(system_.random, kNtsNonceBytes));
    }
    const std::int64_t sentAt = system_.clock.UnixNanoseconds();
    const std::int64_t sentNs = system_.monotonic.Nanoseconds();
    error = system_.sockets.SendDatagram(socket, AsDatagram(request));
    Wipe(request);
    if (error != 0) {
      system_.sockets.CloseDatagram(socket);
      attempt.error = error;
      Settle(index);
      return;
    }
    sockets_.push_back(socket);
    requests_.push_back({index, nonce, sentAt, sentNs, std::move(uniqueId)});
    lastSentDueNs_ = due;
  }

  // NTS: the fields decide. A reply that does not verify is no reply to the request, a refusal
  // included, since anyone on the path could send one; an NTS NAK for this request is noted.
  void Authenticate(NtpReply& reply, std::span<const std::byte> datagram,
                    const Request& request) const {
    const bool nak = reply.kind == NtpReply::kRefused && reply.kissCode == kNtsNak;
    const NtsReplyCheck check = CheckNtsReply(system_.nts->aes, system_.nts->serverKey,
                                              AsBytes(datagram), request.uniqueId, nak);
    if (check.kind == NtsReplyCheck::kAuthentic) return;
    reply.kind = check.kind == NtsReplyCheck::kRefused ? NtpReply::kRefused : NtpReply::kIgnored;
    reply.why = check.why;
  }

  // The index-th address has answered or failed: its requests wait no more, it is asked no more,
  // and the next address is asked at once.
  void Settle(std::size_t index) {
    asked_[index].settled = true;
    for (std::size_t i = requests_.size(); i-- > 0;) {
      if (requests_[i].attempt == index) Remove(i);
    }
    dueNs_ = std::min(dueNs_, system_.monotonic.Nanoseconds());
  }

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
  // schedule, or at once after an answer), and when the last request sent was due.
  std::int64_t dueNs_;
  std::int64_t lastSentDueNs_ = 0;

  // The requests that wait for their reply: their sockets side by side with what each was sent.
  std::vector<Handle> sockets_;
  std::vector<Request> requests_;

  // By address asked, in the order asked: how it ended, and what it was sent and gave.
  std::vector<Attempt> attempts_;
  std::vector<Asked> asked_;
  std::vector<std::string> answers_;
  std::size_t peer_ = 0;
  std::vector<std::byte> datagram_;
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
  NtsKeys keys;
  std::string host;
  std::uint16_t port;
};

std::optional<TSntpClient::NtsSession> TSntpClient::ExchangeKeys(const NtsSystem& nts) {
  TIdTCPClient connection(nullptr, sockets_, nts.ticks);
  connection.Host = Host;
  connection.Port = Port;
  connection.Connect();
  std::unique_ptr<NtsTlsConnection> tls;
  try {
    tls = nts.tls.Open(connection.Socket(), NtsTlsName(Host));
    NtsKeys keys = ExchangeNtsKeys(*tls, monotonic_, Timeout);
    Certificate = tls->CertificateText();
    std::string server = keys.answer.server.value_or(Host);
    const std::uint16_t port = keys.answer.port.value_or(kNtpPort);
    return NtsSession{std::move(keys), std::move(server), port};
  } catch (const ENtsRefused& refused) {
    if (tls) Certificate = tls->CertificateText();
    WhyNoTime = Host + ": " + refused.what();
  } catch (EIdReadTimeout& timedOut) {
    timedOut.WhatCameBack = Host + ": " + timedOut.WhatCameBack;
    throw;
  }
  return std::nullopt;
}

bool TSntpClient::Query() {
  WhyNoTime.clear();
  WhatCameBack.clear();
  PeerAddress.clear();
  Certificate.clear();
  std::optional<NtsSystem> nts;
  std::optional<NtsSession> session;
  if (Nts) {
    nts.emplace(Nts());
    session = ExchangeKeys(*nts);
    if (!session) return false;
  }
  const std::string& asked = session ? session->host : Host;
  HostAddresses host;
  try {
    host = AddressesOfHost(sockets_, asked);
  } catch (EIdSocketError& notFound) {
    if (session && session->keys.answer.server) {
      notFound.WhatCameBack =
          Host + ": the key exchange named the server " + asked + ", which has no address";
    }
    throw;
  }
  std::optional<NtsRequests> requests;
  if (session) {
    requests.emplace(nts->aes, session->keys.clientToServer, session->keys.serverToClient,
                     session->keys.answer.cookies);
  }
  Asking asking({sockets_, clock_, monotonic_, random_, requests ? &*requests : nullptr},
                RaceOrder(host.addresses),
                session ? session->port : static_cast<std::uint16_t>(Port), Timeout);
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
      if (session) {
        const std::int64_t now = clock_.UnixNanoseconds();
        const auto fault = CertificateDatesFault(
            session->keys.certificate, (now + reply->offset.count()) / kNanosecondsPerSecond,
            BuildDate,
            nts->clockSynchronised ? std::optional(now / kNanosecondsPerSecond) : std::nullopt);
        if (fault) {
          WhyNoTime = Host + ": " + *fault;
          return false;
        }
      }
      Offset = reply->offset;
      Delay = reply->delay;
      Stratum = reply->stratum;
      PeerAddress = asking.Peer();
      PeerRequests = asking.PeerRequests();
      return true;
    }
  }

  WhatCameBack = asking.WhatCameBack();
  WhyNoTime = asking.Answers();
  if (!WhyNoTime.empty()) return false;
  std::vector<Attempt> attempts = asking.TakeAttempts();
  if (attempts.empty() || HowFar(attempts[Furthest(attempts)]) == Reach::kUnanswered) {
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
