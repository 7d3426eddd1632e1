#include "platform/posix/sockets.h"
#include "platform/posix/system.h"
#include "real_system.h"

TIdTime::System RealNet() {
  return {PosixSocketApi(), PosixTickCounter(), PosixZoneInformation()};
}
