/*
 * Defines the same two functions over Winsock and the Windows clocks, so a build links only one.
 */
#include "platform/win32/clock.h"
#include "platform/win32/sockets.h"
#include "real_system.h"

TIdTime::System RealNet() {
  return {WinsockSocketApi(), WindowsTickCounter(), WindowsZoneInformation()};
}

TSntpClient::System RealNtp() {
  return {WinsockSocketApi(), WindowsLocalClock(), WindowsMonotonicClock(),
          WindowsZoneInformation()};
}
