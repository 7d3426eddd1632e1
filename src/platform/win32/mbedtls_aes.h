#pragma once

#include "nts/aes128.h"

// AES-128 and AES-CMAC from Mbed TLS.
class MbedtlsAes final : public Aes128 {
 public:
  AesBlock EncryptBlock(const AesKey& key, const AesBlock& block) override;
  AesBlock Cmac(const AesKey& key, std::span<const std::uint8_t> message) override;
};
