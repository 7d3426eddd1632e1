// AES-SIV on the platform's AES and CMAC (GnuTLS's, Mbed TLS's) against RFC 5297's vectors, and
// on Linux against GnuTLS's own AES-SIV.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "nts/aes_siv.h"
#include "platform_aes.h"
#ifndef _WIN32
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#endif

namespace {

// Spaces go first, so the vectors may be grouped freely; then each pair of digits makes one byte,
// "1a 2b" giving 0x1a and 0x2b. A last digit without a partner is dropped, and a pair such as "zz"
// makes std::stoi throw.
Bytes Hex(std::string hex) {
  std::erase(hex, ' ');
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The source's length alone bounds the copy, so callers must pass no more bytes than a SivKey
// holds; fewer would leave its tail zero.
SivKey KeyOf(const Bytes& bytes) {
  SivKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

struct Vector {
  const char* name;
  const char* key;
  std::vector<const char*> associated;  // the nonce last, where there is one
  const char* plaintext;
  // The tag, then the ciphertext: A.1's 14 bytes of plaintext seal to 16 + 14 = 30.
  const char* sealed;
};

// RFC 5297, appendix A.1 (deterministic: one associated string) and A.2 (two, then the nonce);
// and an empty plaintext under A.1's key, its associated string and A.2's nonce, as GnuTLS seals
// it (the tag alone).
const Vector kVectors[] = {
    {"A.1",
     "fffefdfc fbfaf9f8 f7f6f5f4 f3f2f1f0 f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff",
     {"10111213 14151617 18191a1b 1c1d1e1f 20212223 24252627"},
     "11223344 55667788 99aabbcc ddee",
     "85632d07 c6e8f37f 950acd32 0a2ecc93 40c02b96 90c4dc04 daef7f6a fe5c"},
    {"A.2",
     "7f7e7d7c 7b7a7978 77767574 73727170 40414243 44454647 48494a4b 4c4d4e4f",
     {"00112233 44556677 8899aabb ccddeeff deaddada deaddada ffeeddcc bbaa9988 77665544 33221100",
      "10203040 50607080 90a0", "09f91102 9d74e35b d84156c5 635688c0"},
     "74686973 20697320 736f6d65 20706c61 696e7465 78742074 6f20656e 63727970 74207573 696e6720 "
     "5349562d 414553",
     "7bdb6e3b 432667eb 06f4d14b ff2fbd0f cb900f2f ddbe4043 26601965 c889bf17 dba77ceb 094fa663 "
     "b7a3f748 ba8af829 ea64ad54 4a272e9c 485b62a3 fd5c0d"},
    {"empty",
     "fffefdfc fbfaf9f8 f7f6f5f4 f3f2f1f0 f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff",
     {"10111213 14151617 18191a1b 1c1d1e1f 20212223 24252627",
      "09f91102 9d74e35b d84156c5 635688c0"},
     "",
     "0c035e01 be6d9bd5 0c002b38 d77f1eb0"},
};

TEST(AesSiv, SealsAndOpensRfc5297sVectors) {
  PlatformAes aes;
  for (const Vector& vector : kVectors) {
    SCOPED_TRACE(vector.name);
    std::vector<Bytes> strings;
    for (const char* string : vector.associated) strings.push_back(Hex(string));
    const std::vector<ByteView> associated(strings.begin(), strings.end());
    const SivKey key = KeyOf(Hex(vector.key));
    EXPECT_EQ(SivSeal(aes, key, associated, Hex(vector.plaintext)), Hex(vector.sealed));
    // An empty plaintext must come back as an empty value, which is not the same as the false
    // result of a refused opening.
    EXPECT_EQ(SivOpen(aes, key, associated, Hex(vector.sealed)), Hex(vector.plaintext));
  }
}

#ifndef _WIN32
// GnuTLS's AEAD_AES_SIV_CMAC_256 with one associated data and a nonce, as NTS uses it: the IV,
// then the ciphertext.
Bytes GnutlsSeal(const SivKey& key, const Bytes& associated, const Bytes& nonce,
                 const Bytes& plaintext) {
  // gnutls_datum_t has no const form, hence the cast; the key is only read.
  const gnutls_datum_t keyDatum{const_cast<unsigned char*>(key.data()),
                                static_cast<unsigned int>(key.size())};
  gnutls_aead_cipher_hd_t cipher = nullptr;
  EXPECT_EQ(gnutls_aead_cipher_init(&cipher, GNUTLS_CIPHER_AES_128_SIV, &keyDatum), 0);
  Bytes sealed(plaintext.size() + kSivTagBytes);
  // Capacity going in, bytes written coming out, which the resize below then applies.
  std::size_t size = sealed.size();
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
  // Bytes cannot do.
  EXPECT_EQ(gnutls_aead_cipher_encrypt(cipher, nonce.data(), nonce.size(), associated.data(),
                                       associated.size(), kSivTagBytes, plaintext.data(),
                                       plaintext.size(), sealed.data(), &size),
            0);
  gnutls_aead_cipher_deinit(cipher);
  sealed.resize(size);
  return sealed;
}

TEST(AesSiv, AgreesWithGnutlsOwnForEveryLengthTheEmptyPlaintextIncluded) {
  PlatformAes aes;
  // A fixed seed, so a length that fails does so again with the same bytes.
  std::mt19937 random(5297);
  const auto bytes = [&random](std::size_t size) {
    Bytes made(size);
    for (auto& byte : made) byte = static_cast<std::uint8_t>(random());
    return made;
  };
  // Up to three AES blocks, with both sides of 16 bytes, where S2V goes from padding its last
  // string to xoring into that string's end.
  for (std::size_t length = 0; length <= 48; ++length) {
    SCOPED_TRACE(length);
    const SivKey key = KeyOf(bytes(32));
    const Bytes associated = bytes(48 + length), nonce = bytes(16), plaintext = bytes(length);
    // The nonce goes last, the place GnuTLS gives it among the authenticated strings; another
    // order would yield another tag.
    const ByteView strings[] = {associated, nonce};
    const Bytes sealed = SivSeal(aes, key, strings, plaintext);
    EXPECT_EQ(sealed, GnutlsSeal(key, associated, nonce, plaintext));
    EXPECT_EQ(SivOpen(aes, key, strings, sealed), plaintext);
  }
}
#endif

TEST(AesSiv, OpensNothingThatWasChanged) {
  PlatformAes aes;
  const SivKey key = KeyOf(Hex(kVectors[1].key));
  Bytes associated = Hex("00112233 44556677"), nonce = Hex("09f91102 9d74e35b d84156c5 635688c0");
  const Bytes plaintext = Hex("74686973 20697320");
  // These views see later changes to associated and nonce, so the checks below can spoil either in
  // place without building the array again.
  const ByteView strings[] = {associated, nonce};
  const Bytes sealed = SivSeal(aes, key, strings, plaintext);
  // Every bit of the 16-byte tag and the 8-byte ciphertext in turn, 192 in all; bit 13, for one,
  // is byte 1 with mask 1 << 5.
  for (std::size_t bit = 0; bit < sealed.size() * 8; ++bit) {
    Bytes spoiled = sealed;
    spoiled[bit / 8] ^= static_cast<std::uint8_t>(1 << bit % 8);
    EXPECT_FALSE(SivOpen(aes, key, strings, spoiled)) << "bit " << bit;
  }
  associated[0] ^= 1;
  EXPECT_FALSE(SivOpen(aes, key, strings, sealed)) << "associated data";
  associated[0] ^= 1;
  nonce[15] ^= 0x80;
  EXPECT_FALSE(SivOpen(aes, key, strings, sealed)) << "nonce";
  nonce[15] ^= 0x80;
  // One byte less than a tag: there is no whole tag to check, so it must be refused.
  EXPECT_FALSE(SivOpen(aes, key, strings, ByteView(sealed).first(kSivTagBytes - 1))) << "short";
  // With both strings restored the untouched message opens again, so the refusals above came from
  // the changes alone.
  EXPECT_EQ(SivOpen(aes, key, strings, sealed), plaintext);
}

}  // namespace
