#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "base/clock.h"
#include "base/component.h"
#include "base/counter.h"
#include "base/zone.h"
#include "net/socket_api.h"
#include "net/tcpclient.h"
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

  // Asks Host's addresses in the race's order (RFC 8305's, as the Time protocol's connect takes
  // them), each on a socket of its own connected to it: the first at once, the next 250 ms after
  // the last request, or at once when one was refused or said its clock is not synchronised. The
  // first valid reply ends the query; so does a kiss-o'-death. Without either, it gives up Timeout
  // after the last request. True when a time came (Offset, Delay, Stratum, PeerAddress hold it);
  // false when the server gave no usable one: a kiss-o'-death, or only a clock that is not
  // synchronised (WhyNoTime says which, in English). Raises every other failure as the Time
  // protocol's client does: a name not found, every address refused (EIdSocketError), no reply
  // in time (EIdReadTimeout). Every socket is closed on every way out.
  bool Query();

  std::chrono::nanoseconds Offset{};  // how far the local clock is behind (negative: ahead)
  std::chrono::nanoseconds Delay{};   // the round trip, the server's own time taken out
  int Stratum = 0;
  std::string PeerAddress;  // the address that answered
  std::string WhyNoTime;    // "192.0.2.1 refused the query (kiss code DENY)"

  // A reading of the local clock moved by Offset, in the zone's offset in force at that moment.
  // Raises EIdException with the system's message when the zone cannot be read.
  LocalTime Corrected(const LocalTime& reading);

 private:
  SocketApi& sockets_;
  LocalClock& clock_;
  MonotonicClock& monotonic_;
  ZoneInformation& zone_;
  std::random_device random_;  // the nonces; made once, since its making costs more than a query
};
