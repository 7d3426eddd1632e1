#pragma once

#include <functional>

#include "app/time_server.h"
#include "base/clock.h"
#include "base/formats.h"
#include "nts/key_exchange.h"
#include "sync/sync_clock.h"
#include "timeproto/idtime.h"
#include "timeproto/sntp_client.h"

// What a run needs of the system besides a window: the window's run and the one without.
struct RunSystem {
  TIdTime::System net;
  LocalClock& clock;
  MonotonicClock& monotonic;  // for NTP's round trip
  FormatSettings formats;     // read once at start
  TimeServer server;          // the one the command line names
  // Told what the run's exchange gave, before the lines are written (the programs say who
  // answered, and why there was no usable time).
  std::function<void(const SyncOutcome&)> onOutcome = {};
  // The platform's NTS, made when nts:// asks for it (the Linux program loads its TLS library
  // then); empty where the platform has none.
  std::function<NtsSystem()> nts = {};

  TSntpClient::System Ntp() const { return {net.sockets, clock, monotonic, net.zone}; }
};
