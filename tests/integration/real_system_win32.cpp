#include "platform/win32/sockets.h"
#include "platform/win32/system.h"
#include "real_system.h"

TIdTime::System RealNet() {
  return {WinsockSocketApi(), WindowsTickCounter(), WindowsZoneInformation()};
}
