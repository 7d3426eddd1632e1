/*
 * Backs the tests' clients with the POSIX sockets, clocks and zone, for builds on Linux.
 */
#include "platform/linux/clock.h"
#include "platform/linux/sockets.h"
#include "real_system.h"

TIdTime::System RealNet() {
  return {PosixSocketApi(), PosixTickCounter(), PosixZoneInformation()};
}

TSntpClient::System RealNtp() {
  return {PosixSocketApi(), PosixLocalClock(), PosixMonotonicClock(), PosixZoneInformation()};
}
