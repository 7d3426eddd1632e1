#include "sync/sync_clock.h"

#include <utility>

#include "sync/datetime.h"
#include "sync/datetime_text.h"
#include "sync/offset_text.h"

namespace {

constexpr const char* kNoAnswerText = "Connection Error!";

// An outcome that writes only the middle line.
SyncOutcome MiddleLineOnly(SyncOutcome::Result result, std::string clientDiff) {
  SyncOutcome outcome;
  outcome.result = result;
  outcome.clientDiff = std::move(clientDiff);
  return outcome;
}

// Sets the clock from its reading to the target (unless only comparing) and words it; newTime
// is the target as the lines show it.
SyncOutcome SetAndWord(LocalClock& clock, const FormatSettings& formats, ClockAction action,
                       const LocalTime& target, const LocalTime& reading, TDateTime newTime) {
  if (action == ClockAction::kSet && !clock.SetLocalTime(target, reading)) {
    return MiddleLineOnly(SyncOutcome::kSetRefused, "Error while setting time!");
  }
  // Each line shows its time in the offset of its own moment. The offset line is the clock's
  // error: the reading taken to the target's offset, so that a change of summer time between the
  // two never enters it.
  const TDateTime oldTime = SystemTimeToDateTime(reading.fields);
  const TDateTime oldInNewOffset = SystemTimeToDateTime(InOffset(reading, target.utcOffset).fields);
  const auto line = [&formats](const char* label, TDateTime value) {
    return label + DateText(value, formats) + " " + TimeText(value, formats);
  };
  SyncOutcome outcome = MiddleLineOnly(SyncOutcome::kDone, OffsetText(oldInNewOffset, newTime));
  outcome.oldDateTime = line("old: ", oldTime);
  outcome.serverDateTime = line("new: ", newTime);
  return outcome;
}

}  // namespace

SyncOutcome SyncClock(TIdTime& client, LocalClock& clock, const FormatSettings& formats,
                      ClockAction action) {
  const TDateTime newTime = client.ReadServerTime();
  if (newTime == 0.0) return MiddleLineOnly(SyncOutcome::kNoAnswer, kNoAnswerText);

  // The fields first, then the old reading, then the set at once: the offset is the clock's
  // error at the moment it is set, not counting the wait for the server. The fields are in the
  // offset that the client converted with, and go to the set with it.
  const LocalTime target{DateTimeToSystemTime(newTime), client.ZoneOffset};
  const LocalTime reading = clock.GetLocalTime();
  SyncOutcome outcome = SetAndWord(clock, formats, action, target, reading, newTime);
  outcome.answer = SyncOutcome::Answer{.address = client.PeerAddress()};
  return outcome;
}

SyncOutcome SyncClock(TSntpClient& client, LocalClock& clock, const FormatSettings& formats,
                      ClockAction action) {
  const auto withCertificate = [&client](SyncOutcome outcome) {
    outcome.certificate = client.Certificate;
    return outcome;
  };
  if (!client.Query()) {
    SyncOutcome outcome = MiddleLineOnly(SyncOutcome::kNoAnswer, kNoAnswerText);
    outcome.whyNoAnswer = client.WhyNoTime;
    outcome.whatCameBack = client.WhatCameBack;
    return withCertificate(std::move(outcome));
  }
  // The reading once the reply is in, and the set at once: the target is the reading corrected
  // by the server's offset.
  const LocalTime reading = clock.GetLocalTime();
  const LocalTime target = client.Corrected(reading);
  SyncOutcome outcome =
      SetAndWord(clock, formats, action, target, reading, SystemTimeToDateTime(target.fields));
  outcome.answer = SyncOutcome::Answer{.address = client.PeerAddress,
                                       .ntp = true,
                                       .requests = client.PeerRequests,
                                       .stratum = client.Stratum,
                                       .offset = client.Offset,
                                       .delay = client.Delay};
  return withCertificate(std::move(outcome));
}
