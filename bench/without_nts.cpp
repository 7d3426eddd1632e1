// For bench/size: the Windows program's NTS replaced by a stand-in that has none, so that the
// linker takes nothing of the real one (platform/win32/nts, Mbed TLS) from its libraries.

#include "net/errors.h"
#include "platform/win32/nts.h"

NtsSystem WindowsNts() {
  throw EIdException("this program has no NTS");
}
