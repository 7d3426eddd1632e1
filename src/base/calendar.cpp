/*
 * Converts between calendar fields and a millisecond count by splitting it into whole days, which
 * std::chrono turns into dates, and the time within the day.
 */
#include "base/calendar.h"

#include <chrono>

namespace {

using namespace std::chrono;

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

}  // namespace

std::int64_t MillisecondsSince1970(const SystemTime& fields) {
  const sys_days date{year{fields.Year} / month{fields.Month} / day{fields.Day}};
  // A field past its range carries over: 23:59:60 gives 86400000, the start of the next day.
  const std::int64_t msOfDay =
      ((std::int64_t{fields.Hour} * 60 + fields.Minute) * 60 + fields.Second) * 1000 +
      fields.Milliseconds;
  return date.time_since_epoch().count() * kMillisecondsPerDay + msOfDay;
}

SystemTime FieldsAtMillisecond(std::int64_t sinceEpoch) {
  // Division rounds toward zero, so -1 gives day 0 and -1 ms; the step below makes it day -1 and
  // 86399999 ms, 1969-12-31 23:59:59.999.
  std::int64_t dayNumber = sinceEpoch / kMillisecondsPerDay;
  std::int64_t msOfDay = sinceEpoch % kMillisecondsPerDay;
  if (msOfDay < 0) {  // before 1970 the days count down while the time of day still counts up
    --dayNumber;
    msOfDay += kMillisecondsPerDay;
  }
  const sys_days date{days{dayNumber}};
  const year_month_day ymd{date};
  SystemTime fields;
  fields.Year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
  fields.Month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
  fields.DayOfWeek = static_cast<std::uint16_t>(weekday{date}.c_encoding());
  fields.Day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
  fields.Hour = static_cast<std::uint16_t>(msOfDay / 3600000);
  // 3725004 ms is 62 whole minutes, so hour 1 and minute 2, then second 5 and 4 ms.
  fields.Minute = static_cast<std::uint16_t>(msOfDay / 60000 % 60);
  fields.Second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
  fields.Milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
  return fields;
}
