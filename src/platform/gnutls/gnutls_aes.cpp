/*
 * Encrypts single AES-128 blocks and computes AES-CMAC through GnuTLS, with negative return codes
 * thrown as std::runtime_error. Each call takes its key and keeps nothing for the next.
 */
#include "platform/gnutls/gnutls_aes.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <stdexcept>

namespace {

// The datum's pointer is not const, hence the cast; key and IV are only read. It refers to the
// caller's bytes, which must outlive it.
gnutls_datum_t Datum(const std::uint8_t* bytes, std::size_t size) {
  return {const_cast<unsigned char*>(bytes), static_cast<unsigned int>(size)};
}

void Check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(result));
}

}  // namespace

// One block of CBC from a zero IV is the block cipher itself.
AesBlock GnutlsAes::EncryptBlock(const AesKey& key, const AesBlock& block) {
  const AesBlock zero{};
  const gnutls_datum_t keyDatum = Datum(key.data(), key.size());
  const gnutls_datum_t ivDatum = Datum(zero.data(), zero.size());
  gnutls_cipher_hd_t cipher = nullptr;
  Check(gnutls_cipher_init(&cipher, GNUTLS_CIPHER_AES_128_CBC, &keyDatum, &ivDatum), "AES");
  AesBlock encrypted{};
  // The result is held until the handle is released: checking it at once would throw past
  // gnutls_cipher_deinit and leak the cipher.
  const int result = gnutls_cipher_encrypt2(cipher, block.data(), block.size(), encrypted.data(),
                                            encrypted.size());
  gnutls_cipher_deinit(cipher);
  Check(result, "AES");
  return encrypted;
}

AesBlock GnutlsAes::Cmac(const AesKey& key, std::span<const std::uint8_t> message) {
  AesBlock mac{};
  Check(gnutls_hmac_fast(GNUTLS_MAC_AES_CMAC_128, key.data(), key.size(), message.data(),
                         message.size(), mac.data()),
        "AES-CMAC");
  return mac;
}
