#include "sync/datetime.h"

namespace {

// 1970-01-01, where the calendar's count of milliseconds begins, as milliseconds since day zero
// of a TDateTime (1899-12-30).
constexpr std::int64_t kUnixEpochMs = kUnixEpochDay * kMillisecondsPerDay;

}  // namespace

SystemTime DateTimeToSystemTime(TDateTime value) {
  // Extended precision keeps the product exact enough that a reading of, say, 13:00:05.000
  // stored a hair below it still rounds to 05.000. Rounded half away from zero by adding a half
  // and cutting: exact for any product below 2^52 ms, since long double's 64-bit mantissa holds
  // its fraction to 2^-12 there, and no library call is needed.
  const long double product = static_cast<long double>(value) * kMillisecondsPerDay;
  const auto sinceDayZero =
      static_cast<std::int64_t>(product < 0 ? product - 0.5L : product + 0.5L);
  return FieldsAtMillisecond(sinceDayZero - kUnixEpochMs);
}

TDateTime SystemTimeToDateTime(const SystemTime& fields) {
  const std::int64_t sinceDayZero = MillisecondsSince1970(fields) + kUnixEpochMs;
  // Whole days since day zero (rounded down), and the milliseconds since midnight.
  std::int64_t days = sinceDayZero / kMillisecondsPerDay;
  if (sinceDayZero % kMillisecondsPerDay < 0) --days;
  const std::int64_t msOfDay = sinceDayZero - days * kMillisecondsPerDay;
  const double fraction = static_cast<double>(msOfDay) / static_cast<double>(kMillisecondsPerDay);
  return static_cast<double>(days) + fraction;
}

LocalTime InOffset(const LocalTime& time, std::int32_t utcOffset) {
  return LocalTimeAt(UnixNanosecondsOf(time), utcOffset);
}
