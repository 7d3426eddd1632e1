/*
 * Encrypts single AES-128 blocks and computes CMACs through Mbed TLS, setting up the key afresh in
 * each call and throwing where the library fails.
 */
#include "platform/win32/mbedtls_aes.h"

#include <mbedtls/aes.h>
#include <mbedtls/cmac.h>

#include "net/errors.h"

namespace {

[[noreturn]] void LibraryFailed() {
  throw EIdException("the TLS library's AES failed");
}

}  // namespace

AesBlock MbedtlsAes::EncryptBlock(const AesKey& key, const AesBlock& block) {
  mbedtls_aes_context aes;
  mbedtls_aes_init(&aes);
  AesBlock encrypted{};
  const bool done =
      mbedtls_aes_setkey_enc(&aes, key.data(), 128) == 0 &&
      mbedtls_aes_crypt_ecb(&aes, MBEDTLS_AES_ENCRYPT, block.data(), encrypted.data()) == 0;
  // Comes before the check, whose throw would skip it and leave the expanded key unwiped.
  mbedtls_aes_free(&aes);
  if (!done) LibraryFailed();
  return encrypted;
}

AesBlock MbedtlsAes::Cmac(const AesKey& key, std::span<const std::uint8_t> message) {
  AesBlock mac{};
  // ECB names the bare block cipher, which CMAC chains itself; 128 is the key's length in bits.
  if (mbedtls_cipher_cmac(mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_128_ECB), key.data(),
                          128, message.data(), message.size(), mac.data()) != 0) {
    LibraryFailed();
  }
  return mac;
}
