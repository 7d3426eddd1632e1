#pragma once

#include "nts/key_exchange.h"

// The key exchange's TLS on Mbed TLS over Windows Sockets (started: WinsockSocketApi in use):
// TLS 1.3 only; the certificate judged by Windows' own chain engine (chain_policy.h).
class MbedtlsTls final : public NtsTls {
 public:
  explicit MbedtlsTls(SocketApi& sockets) : sockets_(sockets) {}
  std::unique_ptr<NtsTlsConnection> Open(SocketApi::Handle socket,
                                         const std::string& host) override;

 private:
  SocketApi& sockets_;
};
