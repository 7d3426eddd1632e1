/*
 * Turns an empty zone lookup into an exception.
 */
#include "timeproto/zone_offset.h"

#include "net/errors.h"

// An offset of 0 is returned as valid.
std::int32_t ZoneOffsetAt(ZoneInformation& zone, UnixSeconds moment) {
  const std::optional<std::int32_t> offset = zone.OffsetAt(moment);
  if (!offset) throw EIdException(zone.LastErrorMessage());
  return *offset;
}
