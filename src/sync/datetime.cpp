#include "sync/datetime.h"

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono;

// 1899-12-30, day 0 of a TDateTime, counted from 1970-01-01.
constexpr sys_days kDayZero = sys_days{year{1899} / December / 30};

// The fields of a count of milliseconds since day zero. Days before day zero count down from it
// while the time of day still counts up.
SystemTime FieldsOf(std::int64_t total) {
  std::int64_t dayNumber = total / kMillisecondsPerDay;
  std::int64_t msOfDay = total % kMillisecondsPerDay;
  if (msOfDay < 0) {
    --dayNumber;
    msOfDay += kMillisecondsPerDay;
  }
  const sys_days date = kDayZero + days{dayNumber};
  const year_month_day ymd{date};
  SystemTime fields;
  fields.Year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
  fields.Month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
  fields.DayOfWeek = static_cast<std::uint16_t>(weekday{date}.c_encoding());
  fields.Day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
  fields.Hour = static_cast<std::uint16_t>(msOfDay / 3600000);
  fields.Minute = static_cast<std::uint16_t>(msOfDay / 60000 % 60);
  fields.Second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
  fields.Milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
  return fields;
}

// The whole days since day zero and the milliseconds since midnight of the fields.
std::int64_t DaysOf(const SystemTime& fields) {
  const sys_days date{year{fields.Year} / month{fields.Month} / day{fields.Day}};
  return (date - kDayZero).count();
}
std::int64_t MillisecondsOfDay(const SystemTime& fields) {
  return ((fields.Hour * 60 + fields.Minute) * 60 + fields.Second) * 1000 + fields.Milliseconds;
}

}  // namespace

SystemTime DateTimeToSystemTime(TDateTime value) {
  // Extended precision keeps the product exact enough that a reading of, say, 13:00:05.000
  // stored a hair below it still rounds to 05.000.
  return FieldsOf(std::llroundl(static_cast<long double>(value) * kMillisecondsPerDay));
}

TDateTime SystemTimeToDateTime(const SystemTime& fields) {
  const auto wholeDays = static_cast<double>(DaysOf(fields));
  const double fraction =
      static_cast<double>(MillisecondsOfDay(fields)) / static_cast<double>(kMillisecondsPerDay);
  return wholeDays + fraction;
}

LocalTime InOffset(const LocalTime& time, std::int32_t utcOffset) {
  const std::int64_t shiftMs = (std::int64_t{utcOffset} - time.utcOffset) * 1000;
  return {FieldsOf(DaysOf(time.fields) * kMillisecondsPerDay + MillisecondsOfDay(time.fields) +
                   shiftMs),
          utcOffset};
}
