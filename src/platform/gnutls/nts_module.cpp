#include "platform/gnutls/nts_module.h"

#include <exception>

#include "net/errors.h"
#include "platform/gnutls/gnutls_aes.h"
#include "platform/gnutls/gnutls_key_exchange.h"

namespace {

bool Exchange(SocketApi::Handle socket, const std::string& host, const NtsTrust& trust,
              int timeoutMs, NtsKeys& keys, std::string& certificate, std::string& why,
              bool& timedOut) {
  GnutlsKeyExchange exchange;
  try {
    keys = exchange.Exchange(socket, host, trust, timeoutMs);
    certificate = exchange.CertificateText();
    return true;
  } catch (const EIdReadTimeout& error) {
    timedOut = true;
    why = error.what();
  } catch (const std::exception& error) {
    why = error.what();
  }
  certificate = exchange.CertificateText();
  return false;
}

bool EncryptBlock(const AesKey& key, const AesBlock& block, AesBlock& out) {
  try {
    out = GnutlsAes().EncryptBlock(key, block);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Cmac(const AesKey& key, const std::uint8_t* message, std::size_t size, AesBlock& out) {
  try {
    out = GnutlsAes().Cmac(key, {message, size});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const NtsModule* chronavo_nts_module() {
  static const NtsModule module{&Exchange, &EncryptBlock, &Cmac};
  return &module;
}
