#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "base/clock.h"
#include "base/component.h"
#include "base/counter.h"
#include "base/zone.h"
#include "net/socket_api.h"
#include "net/tcpclient.h"
#include "nts/key_exchange.h"
#include "timeproto/ntp_packet.h"

// The client side of SNTPv4 (RFC 4330) over UDP: a request to each address of the server, the
// first valid reply taken. A one-shot client sends few packets: the servers' operators ask for
// no more than one every 2 s, and a silent address gets three at most.
class TSntpClient : private SocketLayerUse, public TComponent {
 public:
  static constexpr int kDefaultTimeoutMs = 2500;

  struct System {
    SocketApi& sockets;
    LocalClock& clock;          // the wall clock as each request goes
    MonotonicClock& monotonic;  // the span to the reply, and every wait
    ZoneInformation& zone;      // the offset of the corrected time
  };

  TSntpClient(TComponent* owner, const System& system);

  std::string Host;
  int Port = kNtpPort;
  // Milliseconds: how long the query waits after its last request, and the key exchange's limit.
  // 0 or below waits without limit.
  std::int32_t Timeout = kDefaultTimeoutMs;

  // Where set (nts://), the query is NTS's (RFC 8915): first the key exchange with Host on Port
  // (the TCP connect raced as the Time protocol's), then the requests to the server and port that
  // its answer names (else Host and 123) with NTS's fields, a cookie of its own in each. A reply
  // counts only with its request's identifier under an authenticator that verifies; one without
  // is ignored as a forged one is, and so is an NTS NAK until the wait is over, since anyone on
  // the path can send one: only then is it that address's answer. The certificate's dates are
  // judged at the time of the first authentic reply (CertificateDatesFault, with BuildDate). Nts
  // gives the platform's NTS and raises where it has none.
  std::function<NtsSystem()> Nts;
  std::int64_t BuildDate = 0;  // seconds since 1970 UTC: when this program was built
  // After a key exchange: its certificate's subject and issuer.
  std::string Certificate;

  // Asks Host's addresses in the race's order (RFC 8305's, as the Time protocol's connect takes
  // them), each request on a socket of its own connected to its address: the first address at
  // once, each next one 250 ms after the one before was due, or at once when an address has
  // answered without a time or refused. An address that stays silent is asked again 2 s after
  // its first request was due and 4 s after its second, on a new socket with a new nonce, while
  // the earlier requests still wait: a late reply to any of them counts. The first valid reply
  // ends the query. A kiss-o'-death, or any other answer of a server that fails a check (judged as
  // JudgeNtpReply says), is that address's answer: no time from it, and the next address is asked
  // at once. The query gives up Timeout after the last request was due, once no address has a
  // request left to send. True when a time came (Offset, Delay, Stratum, PeerAddress,
  // PeerRequests hold it); false when the addresses that answered gave no usable one (WhyNoTime
  // says what each said, in English). Raises every other failure as the Time protocol's client
  // does: a name not found, every address refused (EIdSocketError), no reply in time
  // (EIdReadTimeout), a wait that failed (EIdSocketError with its error). Every socket is closed
  // on every way out.
  bool Query();

  std::chrono::nanoseconds Offset{};  // how far the local clock is behind (negative: ahead)
  std::chrono::nanoseconds Delay{};   // the round trip, the server's own time taken out
  int Stratum = 0;
  std::string PeerAddress;  // the address that answered
  int PeerRequests = 0;     // how many requests it had been sent by then
  std::string WhyNoTime;    // "192.0.2.1 refused the query (kiss code DENY)"
  // When the query ended without a time: what came back from the other addresses and why it did
  // not count, and which of them stayed silent ("192.0.2.1: 1 reply ignored: it did not echo this
  // request; 192.0.2.2: no reply"). A raised error carries it too.
  std::string WhatCameBack;

  // A reading of the local clock moved by Offset, in the zone's offset in force at that moment.
  // Raises EIdException with the system's message when the zone cannot be read.
  LocalTime Corrected(const LocalTime& reading);

 private:
  // The key exchange's keys, cookies and certificate, and where it says to ask; nothing, and
  // WhyNoTime, where the server's answer or its certificate cannot be used.
  struct NtsSession;
  std::optional<NtsSession> ExchangeKeys(const NtsSystem& nts);

  SocketApi& sockets_;
  LocalClock& clock_;
  MonotonicClock& monotonic_;
  ZoneInformation& zone_;
  std::random_device random_;  // the nonces; made once, since its making costs more than a query
};
