#pragma once

#include <cstdint>

#include "base/counter.h"
#include "base/tdatetime.h"
#include "base/zone.h"
#include "net/tcpclient.h"
#include "timeproto/zone_offset.h"

// The client side of the Time protocol (RFC 868) over TCP: connect, send nothing, read the
// server's count of seconds since 1900-01-01 00:00 UTC (four bytes, most significant first),
// close.
class TIdTime : public TIdTCPClient {
 public:
  static constexpr int kTimePort = 37;
  static constexpr TDateTime kBaseDate1900 = 2.0;  // 1900-01-01 00:00 as days since 1899-12-30
  static constexpr int kDefaultTimeoutMs = 2500;

  struct System {
    SocketApi& sockets;
    TickCounter& ticks;
    ZoneInformation& zone;
  };

  TIdTime(TComponent* owner, const System& system);

  // The moment the server counts from; only its whole days are used.
  TDateTime BaseDate = kBaseDate1900;
  // Milliseconds: half the span the last exchange that read a count took, from the connection
  // standing to the count taken.
  std::uint32_t OneWayDelay = 0;
  // Milliseconds: the limit of each single wait for bytes. 0 or below waits without limit.
  std::int32_t Timeout = kDefaultTimeoutMs;
  // Seconds east of UTC: the zone's offset in force at the time the last ReadServerTime gave,
  // which is the server's time plus this offset.
  std::int32_t ZoneOffset = 0;

  // The server's count; 0 when the server ended the connection after fewer than four bytes (or
  // sent 0). The connection is closed on every way out.
  std::uint32_t ReadServerSeconds();
  // The server's time as local time, corrected by OneWayDelay in whole seconds and by the zone
  // bias in force at that time (so across a change of summer time it is the time the clock will
  // show once set); exactly 0.0 when ReadServerSeconds gave 0.
  TDateTime ReadServerTime();
  void CloseConnection() { Disconnect(); }

 private:
  TickCounter& ticks_;
  ZoneInformation& zone_;
};

// That offset as the bias the client subtracts, in days (UTC = local time + bias).
constexpr double ZoneBiasDays(std::int32_t offsetSeconds) {
  return -offsetSeconds / static_cast<double>(kSecondsPerDay);
}

// Milliseconds from one reading of the counter to a later one, across a wrap of the counter too.
std::uint32_t TickSpan(std::uint32_t earlier, std::uint32_t later);
