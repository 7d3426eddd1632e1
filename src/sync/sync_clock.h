#pragma once

#include <optional>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/formats.h"
#include "timeproto/idtime.h"

// What one synchronisation gives the window's three lines. The outer lines are written only after
// the clock was set; the middle one always.
struct SyncOutcome {
  std::optional<std::string> oldDateTime;     // "old: " and the clock's reading before the set
  std::string clientDiff;                     // the offset, "Connection Error!" or
                                              // "Error while setting time!"
  std::optional<std::string> serverDateTime;  // "new: " and the server's time
};

// Asks the server that client names for the time, sets the clock to it and words what happened.
// An error of the exchange is raised, as the client raises it.
SyncOutcome SyncClock(TIdTime& client, LocalClock& clock, const FormatSettings& formats);
