#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/formats.h"
#include "timeproto/idtime.h"
#include "timeproto/sntp_client.h"

// What one synchronisation gives the window's three lines. The outer lines are written only after
// the clock was set (or compared); the middle one always.
struct SyncOutcome {
  enum Result {
    kDone,        // the clock was set, or compared
    kNoAnswer,    // the server gave no usable time: "Connection Error!"
    kSetRefused,  // the system refused the set: "Error while setting time!"
  } result = kDone;
  std::optional<std::string> oldDateTime;     // "old: " and the clock's reading before the set
  std::string clientDiff;                     // the offset, "Connection Error!" or
                                              // "Error while setting time!"
  std::optional<std::string> serverDateTime;  // "new: " and the server's time

  // Who gave the time: the address that answered; over NTP also how many requests it had been
  // sent, its stratum, how far the clock was behind (negative: ahead) and the round trip's delay.
  struct Answer {
    std::string address;
    bool ntp = false;
    int requests = 1;
    int stratum = 0;
    std::chrono::nanoseconds offset{}, delay{};
  };
  std::optional<Answer> answer;
  // Why there was no usable time, where the protocol tells: what NTP's servers said (a kiss code,
  // a leap indicator, a reply that fails a check), and what came back from the other addresses.
  std::string whyNoAnswer;
  std::string whatCameBack;
  // NTS: the certificate's subject and issuer, where the key exchange got that far.
  std::string certificate;
};

enum class ClockAction {
  kSet,      // set the clock to the server's time
  kCompare,  // only compare: the outcome is worded as after a set, and the clock left alone
};

// Asks the server that client names for the time with the Time protocol, sets the clock to it
// (unless only asked to compare) and words what happened. An error of the exchange is raised, as
// the client raises it.
SyncOutcome SyncClock(TIdTime& client, LocalClock& clock, const FormatSettings& formats,
                      ClockAction action = ClockAction::kSet);
// The same over NTP: the new time is the clock's reading plus the offset the server's reply
// gives, to the clock's finest unit.
SyncOutcome SyncClock(TSntpClient& client, LocalClock& clock, const FormatSettings& formats,
                      ClockAction action = ClockAction::kSet);
