#pragma once

#include "timeproto/idtime.h"

// The system's own sockets, counter and zone, on whichever system the tests were built for.
TIdTime::System RealNet();
