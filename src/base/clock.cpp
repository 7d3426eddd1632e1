/*
 * Converts between a local time with its offset and UTC nanoseconds, leaving the calendar to the
 * millisecond functions.
 */
#include "base/clock.h"

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

}  // namespace

std::int64_t UnixNanosecondsOf(const LocalTime& time) {
  const std::int64_t localMs = MillisecondsSince1970(time.fields);
  return (localMs - std::int64_t{time.utcOffset} * 1000) * kNanosecondsPerMillisecond +
         time.nanoseconds;
}

LocalTime LocalTimeAt(std::int64_t unixNanoseconds, std::int32_t utcOffset) {
  std::int64_t ms = unixNanoseconds / kNanosecondsPerMillisecond;
  std::int64_t ns = unixNanoseconds % kNanosecondsPerMillisecond;
  // Keeps nanoseconds within 0 to 999999 before 1970: -1 becomes millisecond -1 and 999999 ns.
  if (ns < 0) {
    --ms;
    ns += kNanosecondsPerMillisecond;
  }
  return {FieldsAtMillisecond(ms + std::int64_t{utcOffset} * 1000), utcOffset,
          static_cast<std::int32_t>(ns)};
}
