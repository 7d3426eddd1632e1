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

// The client side of SNTPv4 (RFC 4330) over UDP: one request to each address of the server, the
// first valid reply taken. A one-shot client sends one packet per address: the servers' operators
// ask for no more.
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
  // Milliseconds: how long the query waits after its last request. 0 or below waits without
  // limit.
  std::int32_t Timeout = kDefaultTimeoutMs;

  // Where set (nts://), the query is NTS's (RFC 8915): first the key exchange with Host on Port
  // (the TCP connect raced as the Time protocol's), then the request to the server and port that
  // its answer names (else Host and 123) with NTS's fields, from one cookie. A reply counts only
  // with this request's identifier under an authenticator that verifies; one without is ignored
  // as a forged one is, and an NTS NAK is the server's refusal. Nts gives the platform's NTS and
  // raises where it has none; Trust says how its certificate is judged.
  std::function<NtsSystem()> Nts;
  NtsTrust Trust;
  // After a key exchange: its certificate's subject and issuer.
  std::string Certificate;

  // Asks Host's addresses in the race's order (RFC 8305's, as the Time protocol's connect takes
  // them), each on a socket of its own connected to it: the first at once, each next one 250 ms
  // after the one before was due, or at once when an address has answered without a time or
  // refused. The first valid reply ends the query. A kiss-o'-death, or any other answer of a
  // server that fails a check (judged as JudgeNtpReply says), is that address's answer: no time
  // from it, and the next address is asked at once. The query gives up Timeout after the last
  // request was due. True when a time came (Offset, Delay, Stratum, PeerAddress hold it); false
  // when the addresses that answered gave no usable one (WhyNoTime says what each said, in
  // English). Raises every other failure as the Time protocol's client does: a name not found,
  // every address refused (EIdSocketError), no reply in time (EIdReadTimeout), a wait that failed
  // (EIdSocketError with its error). Every socket is closed on every way out.
  bool Query();

  std::chrono::nanoseconds Offset{};  // how far the local clock is behind (negative: ahead)
  std::chrono::nanoseconds Delay{};   // the round trip, the server's own time taken out
  int Stratum = 0;
  std::string PeerAddress;  // the address that answered
  std::string WhyNoTime;    // "192.0.2.1 refused the query (kiss code DENY)"
  // When the query ended without a time: what came back from the other addresses and why it did
  // not count, and which of them stayed silent ("192.0.2.1: 1 reply ignored: it did not echo this
  // request; 192.0.2.2: no reply"). A raised error carries it too.
  std::string WhatCameBack;

  // A reading of the local clock moved by Offset, in the zone's offset in force at that moment.
  // Raises EIdException with the system's message when the zone cannot be read.
  LocalTime Corrected(const LocalTime& reading);

 private:
  // The key exchange's keys and cookie, and where it says to ask; nothing, and WhyNoTime,
  // where the server's answer or its certificate cannot be used.
  struct NtsSession;
  std::optional<NtsSession> ExchangeKeys();

  SocketApi& sockets_;
  LocalClock& clock_;
  MonotonicClock& monotonic_;
  ZoneInformation& zone_;
  std::random_device random_;  // the nonces; made once, since its making costs more than a query
};
