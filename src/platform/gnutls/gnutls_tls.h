#pragma once

#include "nts/key_exchange.h"

// The key exchange's TLS on GnuTLS: TLS 1.3 only, the system's trusted authorities, the chain
// judged with the purpose of a TLS server and GnuTLS's profile of key sizes (RSA of 2048 bits at
// least).
class GnutlsTls final : public NtsTls {
 public:
  std::unique_ptr<NtsTlsConnection> Open(SocketApi::Handle socket,
                                         const std::string& host) override;
};
