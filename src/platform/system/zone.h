#pragma once

#include <cstdint>
#include <string>

// Minutes, with UTC = local time + bias (positive west of Greenwich).
struct TimeZoneInformation {
  std::int32_t Bias = 0;
  std::int32_t StandardBias = 0;
  std::int32_t DaylightBias = 0;
};

// Results of a zone query; anything else means the query failed.
inline constexpr std::uint32_t kZoneUnknown = 0;  // the zone has no daylight-saving rules
inline constexpr std::uint32_t kZoneStandard = 1;
inline constexpr std::uint32_t kZoneDaylight = 2;
inline constexpr std::uint32_t kZoneQueryFailed = 0xFFFFFFFF;

class ZoneInformation {
 public:
  virtual ~ZoneInformation() = default;
  // The zone in force now.
  virtual std::uint32_t GetTimeZoneInformation(TimeZoneInformation& info) = 0;
  // The system's message for the error that made the last query fail.
  virtual std::string LastErrorMessage() = 0;
};
