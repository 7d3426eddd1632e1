#pragma once

#include "nts/key_exchange.h"

struct mbedtls_x509_crt;

// The key exchange on Mbed TLS over Windows Sockets (started: WinsockSocketApi in use): TLS 1.3
// only, the authorities of roots trusted.
class MbedtlsKeyExchange final : public NtsKeyExchange {
 public:
  MbedtlsKeyExchange(SocketApi& sockets, mbedtls_x509_crt& roots)
      : sockets_(sockets), roots_(roots) {}
  NtsKeys Exchange(SocketApi::Handle socket, const std::string& host, const NtsTrust& trust,
                   int timeoutMs) override;
  std::string CertificateText() override { return certificate_; }

 private:
  SocketApi& sockets_;
  mbedtls_x509_crt& roots_;
  std::string certificate_;
};
