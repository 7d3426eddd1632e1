/*
 * Turns the numbers a failed TLS handshake leaves behind into short English texts. Alert numbers
 * go through one switch with a text for unknown ones. Mbed TLS's error codes are looked up
 * exactly, then without their low-level detail, then by the range of the module they come from, so
 * that the most specific wording wins. Nothing here keeps state, and both public functions give a
 * text for whatever number they get.
 */
#include "platform/win32/tls_words.h"

#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509.h>

std::string TlsAlertName(unsigned alert) {
  switch (alert) {
    case MBEDTLS_SSL_ALERT_MSG_UNEXPECTED_MESSAGE:
      return "unexpected message";
    case MBEDTLS_SSL_ALERT_MSG_BAD_RECORD_MAC:
      return "bad record MAC";
    case MBEDTLS_SSL_ALERT_MSG_RECORD_OVERFLOW:
      return "record overflow";
    case MBEDTLS_SSL_ALERT_MSG_HANDSHAKE_FAILURE:
      return "handshake failure";
    case MBEDTLS_SSL_ALERT_MSG_BAD_CERT:
      return "bad certificate";
    case MBEDTLS_SSL_ALERT_MSG_UNSUPPORTED_CERT:
      return "unsupported certificate";
    case MBEDTLS_SSL_ALERT_MSG_CERT_REVOKED:
      return "certificate revoked";
    case MBEDTLS_SSL_ALERT_MSG_CERT_EXPIRED:
      return "certificate expired";
    case MBEDTLS_SSL_ALERT_MSG_CERT_UNKNOWN:
      return "certificate unknown";
    case MBEDTLS_SSL_ALERT_MSG_ILLEGAL_PARAMETER:
      return "illegal parameter";
    case MBEDTLS_SSL_ALERT_MSG_UNKNOWN_CA:
      return "unknown authority";
    case MBEDTLS_SSL_ALERT_MSG_ACCESS_DENIED:
      return "access denied";
    case MBEDTLS_SSL_ALERT_MSG_DECODE_ERROR:
      return "decode error";
    case MBEDTLS_SSL_ALERT_MSG_DECRYPT_ERROR:
      return "decrypt error";
    case MBEDTLS_SSL_ALERT_MSG_INSUFFICIENT_SECURITY:
      return "insufficient security";
    case MBEDTLS_SSL_ALERT_MSG_INTERNAL_ERROR:
      return "internal error";
    // The spelling of this constant is Mbed TLS's own; only the returned text is ours to word.
    case MBEDTLS_SSL_ALERT_MSG_INAPROPRIATE_FALLBACK:
      return "inappropriate fallback";
    case MBEDTLS_SSL_ALERT_MSG_USER_CANCELED:
      return "user canceled";
    case MBEDTLS_SSL_ALERT_MSG_MISSING_EXTENSION:
      return "missing extension";
    case MBEDTLS_SSL_ALERT_MSG_UNSUPPORTED_EXT:
      return "unsupported extension";
    case MBEDTLS_SSL_ALERT_MSG_UNRECOGNIZED_NAME:
      return "unrecognized name";
    case MBEDTLS_SSL_ALERT_MSG_CERT_REQUIRED:
      return "certificate required";
    case MBEDTLS_SSL_ALERT_MSG_NO_APPLICATION_PROTOCOL:
      return "no application protocol";
    default:
      return "an alert this program does not know";
  }
}

namespace {

// The wording for one exact code. An empty string means there is none and sends MbedtlsFault on to
// its next step, so a case added here must return some text.
std::string Known(int code) {
  switch (code) {
    case MBEDTLS_ERR_SSL_HANDSHAKE_FAILURE:
      return "the server and this program share no cipher, key share or signature";
    case MBEDTLS_ERR_SSL_DECODE_ERROR:
    case MBEDTLS_ERR_SSL_INVALID_RECORD:
      return "a message of the server's was malformed";
    case MBEDTLS_ERR_SSL_UNEXPECTED_MESSAGE:
    case MBEDTLS_ERR_SSL_UNEXPECTED_RECORD:
      return "the server sent a message out of turn";
    case MBEDTLS_ERR_SSL_ILLEGAL_PARAMETER:
      return "the server sent an illegal parameter";
    case MBEDTLS_ERR_SSL_UNSUPPORTED_EXTENSION:
      return "the server sent an extension that was not asked for";
    case MBEDTLS_ERR_SSL_INVALID_MAC:
      return "a record of the server's failed its integrity check";
    case MBEDTLS_ERR_SSL_BAD_CERTIFICATE:
      return "the server's certificate could not be read";
    case MBEDTLS_ERR_SSL_NO_APPLICATION_PROTOCOL:
      return "the server did not agree to the key exchange's protocol (ALPN ntske/1)";
    case MBEDTLS_ERR_SSL_ALLOC_FAILED:
    case MBEDTLS_ERR_PK_ALLOC_FAILED:
      return "this machine had no memory left for it";
    // A bad signature is reported by the module of the key's kind, RSA or elliptic curve, or by
    // the general key layer when its length is wrong; all mean the same to the user.
    case MBEDTLS_ERR_RSA_VERIFY_FAILED:
    case MBEDTLS_ERR_ECP_VERIFY_FAILED:
    case MBEDTLS_ERR_PK_SIG_LEN_MISMATCH:
      return "the server's signature over the handshake does not verify";
    default:
      return {};
  }
}

}  // namespace

// Takes a negative code as Mbed TLS returns it. For -0x21E2 the mask clears the low seven bits of
// 0x21E2 and leaves high at -0x2180, a certificate error whose detail was 0x62. A low-level code
// alone, such as -0x62, gives a high of 0 and ends at the last text.
std::string MbedtlsFault(int code) {
  // A code is the sum of a high-level module's (from 0x80 up) and a low-level one's detail.
  const int high = -(-code & ~0x7F);
  if (std::string known = Known(code); !known.empty()) return known;
  if (std::string known = Known(high); !known.empty()) return known;
  // The codes are negative, so the bound nearest zero is the upper one.
  if (high <= MBEDTLS_ERR_X509_FEATURE_UNAVAILABLE && high >= MBEDTLS_ERR_X509_FATAL_ERROR) {
    return "the server's certificate could not be read";
  }
  // This range also holds the key layer's allocation and signature length errors, which Known
  // words more exactly; it must stay behind both lookups.
  if (high <= MBEDTLS_ERR_PK_BUFFER_TOO_SMALL && high >= MBEDTLS_ERR_PK_ALLOC_FAILED) {
    return "the server's key could not be used";
  }
  return "an error inside the TLS library";
}
