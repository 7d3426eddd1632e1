#pragma once

#include "timeproto/idtime.h"
#include "timeproto/sntp_client.h"

// The system's own sockets, counter and zone, on whichever system the tests were built for.
TIdTime::System RealNet();
// The same for NTP: the sockets, the clock, the monotonic clock and the zone.
TSntpClient::System RealNtp();
