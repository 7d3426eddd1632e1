#include "nts/aes_siv.h"

#include <algorithm>
#include <cstddef>

namespace {

// Doubling in GF(2^128), RFC 5297's dbl: a shift left by one bit, the reduction polynomial
// x^128 + x^7 + x^2 + x + 1 (0x87) folded in where a bit falls off.
AesBlock Doubled(const AesBlock& block) {
  AesBlock doubled{};
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::uint8_t carry = i + 1 < block.size() ? block[i + 1] >> 7 : 0;
    doubled[i] = static_cast<std::uint8_t>(block[i] << 1 | carry);
  }
  if ((block[0] & 0x80) != 0) doubled.back() ^= 0x87;
  return doubled;
}

void XorInto(AesBlock& into, const AesBlock& with) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] ^= with[i];
}

AesKey Half(const SivKey& key, std::size_t which) {
  AesKey half{};
  std::copy_n(key.begin() + static_cast<std::ptrdiff_t>(which * half.size()), half.size(),
              half.begin());
  return half;
}

// S2V: a CMAC-based PRF over the associated strings and then the plaintext.
AesBlock S2v(Aes128& aes, const AesKey& key, std::span<const ByteView> associated,
             ByteView plaintext) {
  AesBlock d = aes.Cmac(key, AesBlock{});
  for (const ByteView string : associated) {
    d = Doubled(d);
    XorInto(d, aes.Cmac(key, string));
  }
  if (plaintext.size() >= d.size()) {
    // The last 16 bytes of the plaintext take D in.
    Bytes last(plaintext.begin(), plaintext.end());
    const std::size_t from = last.size() - d.size();
    for (std::size_t i = 0; i < d.size(); ++i) last[from + i] ^= d[i];
    return aes.Cmac(key, last);
  }
  // Shorter: padded with a one bit and zeros to a block.
  AesBlock padded{};
  std::copy(plaintext.begin(), plaintext.end(), padded.begin());
  padded[plaintext.size()] = 0x80;
  d = Doubled(d);
  XorInto(d, padded);
  return aes.Cmac(key, d);
}

// Counter mode from the IV with its bits 63 and 31 cleared, so that the 32-bit additions of some
// implementations and the full 128-bit one agree; the counter is a big-endian 128-bit number.
Bytes Ctr(Aes128& aes, const AesKey& key, AesBlock counter, ByteView input) {
  counter[8] &= 0x7F;
  counter[12] &= 0x7F;
  Bytes output(input.begin(), input.end());
  for (std::size_t at = 0; at < output.size(); at += counter.size()) {
    const AesBlock stream = aes.EncryptBlock(key, counter);
    for (std::size_t i = 0; i < stream.size() && at + i < output.size(); ++i) {
      output[at + i] ^= stream[i];
    }
    for (std::size_t i = counter.size(); i-- > 0;) {
      if (++counter[i] != 0) break;
    }
  }
  return output;
}

}  // namespace

Bytes SivSeal(Aes128& aes, const SivKey& key, std::span<const ByteView> associated,
              ByteView plaintext) {
  const AesBlock iv = S2v(aes, Half(key, 0), associated, plaintext);
  Bytes sealed(iv.begin(), iv.end());
  const Bytes ciphertext = Ctr(aes, Half(key, 1), iv, plaintext);
  sealed.insert(sealed.end(), ciphertext.begin(), ciphertext.end());
  return sealed;
}

std::optional<Bytes> SivOpen(Aes128& aes, const SivKey& key, std::span<const ByteView> associated,
                             ByteView sealed) {
  if (sealed.size() < kSivTagBytes) return std::nullopt;
  AesBlock iv{};
  std::copy_n(sealed.begin(), iv.size(), iv.begin());
  Bytes plaintext = Ctr(aes, Half(key, 1), iv, sealed.subspan(kSivTagBytes));
  const AesBlock check = S2v(aes, Half(key, 0), associated, plaintext);
  // Compared in full whatever differs, so that the time taken says nothing of where.
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < iv.size(); ++i) difference |= iv[i] ^ check[i];
  if (difference != 0) return std::nullopt;
  return plaintext;
}
