#pragma once

#include <array>
#include <cstdint>
#include <span>

// What the platform's crypto library gives the AEAD: AES-128 on one block, and AES-CMAC
// (RFC 4493) over a message. Keys are raw, 16 bytes.
using AesBlock = std::array<std::uint8_t, 16>;
using AesKey = std::array<std::uint8_t, 16>;

class Aes128 {
 public:
  virtual AesBlock EncryptBlock(const AesKey& key, const AesBlock& block) = 0;
  virtual AesBlock Cmac(const AesKey& key, std::span<const std::uint8_t> message) = 0;

 protected:
  ~Aes128() = default;
};
