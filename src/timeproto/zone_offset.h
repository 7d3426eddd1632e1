#pragma once

#include <cstdint>

#include "base/zone.h"

// The zone's offset in force at moment, in seconds east of UTC. Raises EIdException with the
// system's message when the zone cannot be read.
std::int32_t ZoneOffsetAt(ZoneInformation& zone, UnixSeconds moment);
