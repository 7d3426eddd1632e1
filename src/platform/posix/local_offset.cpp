/*
 * Finds the C library's zone offset for one moment.
 */
#include "platform/posix/local_offset.h"

bool LocalOffsetAt(std::time_t moment, LocalOffset& offset) {
  // localtime_r need not look at TZ by itself.
  tzset();
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return false;
  offset.seconds = local.tm_gmtoff;
  offset.daylight = local.tm_isdst > 0;
  return true;
}
