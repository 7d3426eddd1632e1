#pragma once

#include "nts/key_exchange.h"

// The key exchange on GnuTLS: TLS 1.3 only, the system's trusted authorities.
class GnutlsKeyExchange final : public NtsKeyExchange {
 public:
  NtsKeys Exchange(SocketApi::Handle socket, const std::string& host, const NtsTrust& trust,
                   int timeoutMs) override;
  std::string CertificateText() override { return certificate_; }

 private:
  std::string certificate_;
};
