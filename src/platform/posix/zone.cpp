/*
 * Answers time zone queries from the C library's local time at this moment, as biases in minutes
 * west of UTC, and keeps errno from a failed query for its message.
 */
#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/local_offset.h"
#include "platform/posix/system.h"
#include "platform/system/system_message.h"

namespace {

class PosixZone final : public ZoneInformation {
 public:
  std::uint32_t GetTimeZoneInformation(TimeZoneInformation& info) override {
    timespec now{};
    LocalOffset offset;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !LocalOffsetAt(now.tv_sec, offset)) {
      lastError_ = errno;
      return kZoneQueryFailed;
    }
    // The C library counts seconds east of UTC; the bias counts minutes west.
    const auto minutesWest = static_cast<std::int32_t>(-offset.seconds / 60);
    info = {};
    if (offset.daylight) {
      // timezone holds the standard offset in seconds west. In Central European summer, -3600
      // gives Bias -60; minutesWest is -120, so DaylightBias is -60.
      info.Bias = static_cast<std::int32_t>(timezone / 60);
      info.DaylightBias = minutesWest - info.Bias;
      return kZoneDaylight;
    }
    info.Bias = minutesWest;
    // daylight tells whether the zone has summer time at all, not whether it holds now.
    return daylight != 0 ? kZoneStandard : kZoneUnknown;
  }

  std::string LastErrorMessage() override { return TrimSystemMessage(std::strerror(lastError_)); }

 private:
  int lastError_ = 0;
};

}  // namespace

ZoneInformation& PosixZoneInformation() {
  static PosixZone zone;
  return zone;
}
