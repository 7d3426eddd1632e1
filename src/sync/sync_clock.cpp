#include "sync/sync_clock.h"

#include "sync/datetime.h"
#include "sync/datetime_text.h"
#include "sync/offset_text.h"

SyncOutcome SyncClock(TIdTime& client, LocalClock& clock, const FormatSettings& formats,
                      ClockAction action) {
  const TDateTime newTime = client.ReadServerTime();
  if (newTime == 0.0) {
    return {SyncOutcome::kNoAnswer, std::nullopt, "Connection Error!", std::nullopt};
  }

  // The fields first, then the old reading, then the set at once: the offset is the clock's
  // error at the moment it is set, not counting the wait for the server. The fields are in the
  // offset that the client converted with, and go to the set with it.
  const LocalTime target{DateTimeToSystemTime(newTime), client.ZoneOffset};
  const LocalTime reading = clock.GetLocalTime();
  const TDateTime oldTime = SystemTimeToDateTime(reading.fields);
  if (action == ClockAction::kSet && !clock.SetLocalTime(target, reading)) {
    return {SyncOutcome::kSetRefused, std::nullopt, "Error while setting time!", std::nullopt};
  }

  // Each line shows its time in the offset of its own moment. The offset line is the clock's
  // error: the reading taken to the target's offset, so that a change of summer time between the
  // two never enters it.
  const TDateTime oldInNewOffset = SystemTimeToDateTime(InOffset(reading, target.utcOffset).fields);
  const auto line = [&formats](const char* label, TDateTime value) {
    return label + DateText(value, formats) + " " + TimeText(value, formats);
  };
  return {SyncOutcome::kDone, line("old: ", oldTime), OffsetText(oldInNewOffset, newTime),
          line("new: ", newTime)};
}
