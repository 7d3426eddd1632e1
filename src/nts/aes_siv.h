#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nts/aes128.h"

// AES-SIV (RFC 5297) with a 256-bit key: the first half keys S2V's CMAC, the second the counter
// mode. As AEAD_AES_SIV_CMAC_256 (RFC 5116's algorithm 15) it takes one associated data and then
// the nonce, both as associated strings in that order.
using SivKey = std::array<std::uint8_t, 32>;
inline constexpr std::size_t kSivTagBytes = 16;

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The synthetic IV (16 bytes), then the ciphertext, as long as the plaintext.
Bytes SivSeal(Aes128& aes, const SivKey& key, std::span<const ByteView> associated,
              ByteView plaintext);
// The plaintext, or nothing where the sealed bytes are short or their IV does not verify.
std::optional<Bytes> SivOpen(Aes128& aes, const SivKey& key, std::span<const ByteView> associated,
                             ByteView sealed);
