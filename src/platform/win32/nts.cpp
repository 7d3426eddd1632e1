#include "platform/win32/nts.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#include <wincrypt.h>

#include <mbedtls/x509_crt.h>

#include "net/errors.h"
#include "platform/win32/clock.h"
#include "platform/win32/mbedtls_aes.h"
#include "platform/win32/mbedtls_key_exchange.h"
#include "platform/win32/sockets.h"
#include "platform/win32/text.h"

namespace {

template <class F>
F Find(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The authorities of the system's root store ("ROOT"), each parsed from its DER; one that Mbed
// TLS cannot read is left out. crypt32.dll is loaded for NTS alone.
struct Roots {
  mbedtls_x509_crt chain;
  Roots() {
    mbedtls_x509_crt_init(&chain);
    const HMODULE crypt32 = LoadSystemLibrary(L"crypt32.dll");
    const auto open = Find<decltype(&CertOpenSystemStoreW)>(crypt32, "CertOpenSystemStoreW");
    const auto next =
        Find<decltype(&CertEnumCertificatesInStore)>(crypt32, "CertEnumCertificatesInStore");
    const auto close = Find<decltype(&CertCloseStore)>(crypt32, "CertCloseStore");
    const HCERTSTORE store =
        open != nullptr && next != nullptr && close != nullptr ? open(0, L"ROOT") : nullptr;
    if (store == nullptr) {
      throw EIdException("the system's certificate store could not be read: " +
                         SystemMessage(GetLastError()));
    }
    for (PCCERT_CONTEXT root = next(store, nullptr); root != nullptr; root = next(store, root)) {
      mbedtls_x509_crt_parse_der(&chain, root->pbCertEncoded, root->cbCertEncoded);
    }
    close(store, 0);
  }
  ~Roots() { mbedtls_x509_crt_free(&chain); }
};

}  // namespace

// Mbed TLS's one source of entropy: the system's generator, from bcrypt.dll, loaded at the first
// call.
extern "C" int mbedtls_hardware_poll(void*, unsigned char* output, std::size_t size,
                                     std::size_t* produced) {
  static const auto generate =
      Find<decltype(&BCryptGenRandom)>(LoadSystemLibrary(L"bcrypt.dll"), "BCryptGenRandom");
  *produced = 0;
  if (generate == nullptr ||
      generate(nullptr, output, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return -1;
  }
  *produced = size;
  return 0;
}

NtsSystem WindowsNts() {
  static Roots roots;
  static MbedtlsAes aes;
  static MbedtlsKeyExchange exchange(WinsockSocketApi(), roots.chain);
  return {exchange, aes, WindowsTickCounter()};
}
