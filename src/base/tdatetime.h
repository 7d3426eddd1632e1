#pragma once

#include <cstdint>

// A point in time as days since 1899-12-30 00:00 local time; the fraction is the time of day
// (0.5 is noon), so 2.0 is 1900-01-01.
using TDateTime = double;

inline constexpr int kHoursPerDay = 24;
inline constexpr int kMinutesPerDay = 24 * 60;
inline constexpr int kSecondsPerDay = 24 * 60 * 60;
inline constexpr std::int64_t kMillisecondsPerDay = kSecondsPerDay * 1000LL;
// 1970-01-01, where Unix time begins, as a TDateTime.
inline constexpr std::int64_t kUnixEpochDay = 25569;
