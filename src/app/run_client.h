#pragma once

#include "app/run_system.h"
#include "base/component.h"
#include "sync/sync_clock.h"

// The client that asks the server a run names, owned by its owner: NTP's for ntp:// and nts://
// (with the platform's NTS, and the build's date, before which no certificate's dates or
// server's time count), the Time protocol's otherwise. One of the two is set.
struct RunClient {
  TIdTime* time = nullptr;
  TSntpClient* ntp = nullptr;
};

// Made and aimed; nothing is asked yet. Where the argument names no server (the Windows
// program, which has no usage errors), the Time protocol's client gets the argument whole.
RunClient MakeRunClient(TComponent* owner, const RunSystem& system);

// The synchronisation over it (SyncClock): set, or only compared.
SyncOutcome SyncWith(const RunClient& client, const RunSystem& system,
                     ClockAction action = ClockAction::kSet);
