#include "platform/win32/nts.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/win32/clock.h"
#include "platform/win32/mbedtls_aes.h"
#include "platform/win32/mbedtls_tls.h"
#include "platform/win32/sockets.h"
#include "platform/win32/system_library.h"

// Mbed TLS's one source of entropy: the system's generator, from bcrypt.dll, loaded at the first
// call.
extern "C" int mbedtls_hardware_poll(void*, unsigned char* output, std::size_t size,
                                     std::size_t* produced) {
  static const auto generate = [] {
    decltype(&BCryptGenRandom) found = nullptr;
    Find(LoadSystemLibrary(L"bcrypt.dll"), "BCryptGenRandom", found);
    return found;
  }();
  *produced = 0;
  if (generate == nullptr ||
      generate(nullptr, output, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return -1;
  }
  *produced = size;
  return 0;
}

// Windows gives a program no word of whether a time service keeps its clock: the certificate's
// dates are judged at the server's time alone.
NtsSystem WindowsNts() {
  static MbedtlsAes aes;
  static MbedtlsTls tls(WinsockSocketApi());
  return {tls, aes, WindowsTickCounter(), false};
}
