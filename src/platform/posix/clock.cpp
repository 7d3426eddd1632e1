#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/posix/local_offset.h"
#include "platform/posix/system.h"
#include "platform/posix/timedated.h"

namespace {

class PosixClock final : public LocalClock {
 public:
  SystemTime GetLocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    SystemTime fields;
    fields.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
    fields.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
    fields.DayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    fields.Day = static_cast<std::uint16_t>(local.tm_mday);
    fields.Hour = static_cast<std::uint16_t>(local.tm_hour);
    fields.Minute = static_cast<std::uint16_t>(local.tm_min);
    fields.Second = static_cast<std::uint16_t>(local.tm_sec);
    fields.Milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
    return fields;
  }

  // Local fields are turned back into UTC with the offset in force now: the same offset that
  // produced them from the server's answer a moment ago. Asking the C library to resolve them
  // instead (mktime) is ambiguous in the hour repeated at the end of daylight time and can put
  // the clock an hour off.
  //
  // Where the process may not set the clock itself, it asks the desktop's time service, and polkit
  // decides; a refusal there is told on standard error, since the window only says that it failed.
  bool SetLocalTime(const SystemTime& fields) override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    LocalOffset offset;
    if (!LocalOffsetAt(now.tv_sec, offset)) return false;

    using namespace std::chrono;
    const year_month_day ymd{year{fields.Year}, month{fields.Month}, day{fields.Day}};
    if (!ymd.ok() || fields.Hour > 23 || fields.Minute > 59 || fields.Second > 59 ||
        fields.Milliseconds > 999) {
      return false;
    }
    const sys_days date{ymd};
    const auto local = date.time_since_epoch() + hours{fields.Hour} + minutes{fields.Minute} +
                       seconds{fields.Second};
    const timespec target{static_cast<time_t>(local.count() - offset.seconds),
                          static_cast<long>(fields.Milliseconds) * 1000000};
    if (clock_settime(CLOCK_REALTIME, &target) == 0) return true;
    if (errno != EPERM) return false;
    const auto refusal = SetTimeThroughTimedated(target);
    if (refusal) std::fprintf(stderr, "chronavo: the clock was not set: %s\n", refusal->c_str());
    return !refusal;
  }
};

}  // namespace

LocalClock& PosixLocalClock() {
  static PosixClock clock;
  return clock;
}
