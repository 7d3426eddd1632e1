#include "platform/win32/mbedtls_key_exchange.h"

#include <mbedtls/ssl.h>
// The one header of the library without C++'s linkage block.
extern "C" {
#include <mbedtls/psa_util.h>
}
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/printable_text.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "platform/win32/sockets.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  throw ENtsRefused(why);
}

// What the record layer's callbacks share: the socket, the one limit of the handshake's and the
// records' waits, and what went wrong beneath the TLS library.
struct Transport {
  SocketApi& sockets;
  SocketApi::Handle socket;
  Clock::time_point end;
  bool timedOut = false;
  int error = 0;

  int LeftMs() const {
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
  }
  int TimedOut() {
    timedOut = true;
    return MBEDTLS_ERR_SSL_TIMEOUT;
  }
  int Failed(int socketError) {
    error = socketError;
    return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
  }
  // What the library's failure was, where it was the transport's: the limit, or the socket's
  // error (a connection that the server reset is its refusal, as a TLS alert is).
  void CheckAfter(const char* step) const {
    if (timedOut) throw EIdReadTimeout();
    if (error != 0) {
      Fail(std::string(step) + " (Windows Sockets error " + std::to_string(error) + ")");
    }
  }
};

int Send(void* context, const unsigned char* bytes, std::size_t size) {
  auto& transport = *static_cast<Transport*>(context);
  const int left = transport.LeftMs();
  if (left <= 0) return transport.TimedOut();
  const int error = WinsockSendStream(transport.socket, {bytes, size}, left);
  if (error == wsa::kTimedOut) return transport.TimedOut();
  if (error != 0) return transport.Failed(error);
  return static_cast<int>(size);
}

// The library's own limit (the configuration's read time-out) is not set: the transport's is the
// exchange's.
int Receive(void* context, unsigned char* into, std::size_t size, std::uint32_t) {
  auto& transport = *static_cast<Transport*>(context);
  const int left = transport.LeftMs();
  if (left <= 0) return transport.TimedOut();
  const SocketApi::Result result = transport.sockets.Receive(
      transport.socket, std::as_writable_bytes(std::span(into, size)), left);
  if (result.timedOut) return transport.TimedOut();
  if (result.error != 0) return transport.Failed(result.error);
  return static_cast<int>(result.count);  // 0: the server closed the connection
}

std::string Dn(const mbedtls_x509_name& name) {
  char text[512];
  return mbedtls_x509_dn_gets(text, sizeof text, &name) < 0 ? "?" : PrintableText(text);
}

// The names a certificate is for: its DNS and IP entries, else its subject.
std::string NamesOf(const mbedtls_x509_crt& certificate) {
  std::string names;
  for (const mbedtls_x509_sequence* entry = &certificate.subject_alt_names;
       entry != nullptr && entry->buf.p != nullptr; entry = entry->next) {
    mbedtls_x509_subject_alternative_name name{};
    if (mbedtls_x509_parse_subject_alt_name(&entry->buf, &name) != 0) continue;
    const mbedtls_x509_buf& value = name.san.unstructured_name;
    if (name.type == MBEDTLS_X509_SAN_DNS_NAME || name.type == MBEDTLS_X509_SAN_IP_ADDRESS) {
      if (!names.empty()) names += ", ";
      names += name.type == MBEDTLS_X509_SAN_DNS_NAME
                   ? PrintableText(std::string(reinterpret_cast<const char*>(value.p), value.len))
                   : WinsockAddressText({value.p, value.len});
    }
    mbedtls_x509_free_subject_alt_name(&name);
  }
  return names.empty() ? Dn(certificate.subject) : names;
}

bool NamesAddress(const mbedtls_x509_crt& certificate, const std::vector<std::uint8_t>& address) {
  bool named = false;
  for (const mbedtls_x509_sequence* entry = &certificate.subject_alt_names;
       !named && entry != nullptr && entry->buf.p != nullptr; entry = entry->next) {
    mbedtls_x509_subject_alternative_name name{};
    if (mbedtls_x509_parse_subject_alt_name(&entry->buf, &name) != 0) continue;
    const mbedtls_x509_buf& value = name.san.unstructured_name;
    named = name.type == MBEDTLS_X509_SAN_IP_ADDRESS && value.len == address.size() &&
            std::memcmp(value.p, address.data(), value.len) == 0;
    mbedtls_x509_free_subject_alt_name(&name);
  }
  return named;
}

// How the chain is judged beyond the library's own checks: the dates left out where the clock
// cannot be believed, and an address (which goes as no server name) checked against the
// certificate's address entries. It keeps what -v and the reasons name.
struct Judgement {
  const NtsTrust& trust;
  std::vector<std::uint8_t> address;  // empty for a name, which the library checks
  std::string certificate;            // "subject CN=localhost, issuer CN=..."
  std::string names;                  // what the server's certificate is for
};

int Judge(void* context, mbedtls_x509_crt* certificate, int depth, std::uint32_t* flags) {
  auto& judgement = *static_cast<Judgement*>(context);
  if (!judgement.trust.checkDates) {
    *flags &=
        ~static_cast<std::uint32_t>(MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE);
  }
  if (depth == 0) {
    judgement.certificate =
        "subject " + Dn(certificate->subject) + ", issuer " + Dn(certificate->issuer);
    judgement.names = NamesOf(*certificate);
    if (!judgement.address.empty() && !NamesAddress(*certificate, judgement.address)) {
      *flags |= MBEDTLS_X509_BADCERT_CN_MISMATCH;
    }
  }
  return 0;
}

// Why the certificate was not accepted, in the program's words.
std::string CertificateFault(std::uint32_t flags, const std::string& names) {
  if ((flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) != 0) {
    return "the certificate is for another name (" + names + ")";
  }
  if ((flags & MBEDTLS_X509_BADCERT_NOT_TRUSTED) != 0) {
    return "the certificate is not from a trusted authority";
  }
  if ((flags & MBEDTLS_X509_BADCERT_EXPIRED) != 0) return "the certificate has expired";
  if ((flags & MBEDTLS_X509_BADCERT_FUTURE) != 0) return "the certificate is not yet valid";
  char text[64];
  std::snprintf(text, sizeof text, "the certificate was not accepted (Mbed TLS flags 0x%X)",
                static_cast<unsigned>(flags));
  return text;
}

std::string LibraryError(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "Mbed TLS error -0x%04X", static_cast<unsigned>(-code));
  return text;
}

struct Session {
  mbedtls_ssl_config config;
  mbedtls_ssl_context ssl;
  Session() {
    mbedtls_ssl_config_init(&config);
    mbedtls_ssl_init(&ssl);
  }
  ~Session() {
    mbedtls_ssl_free(&ssl);
    mbedtls_ssl_config_free(&config);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

SivKey Exported(mbedtls_ssl_context& ssl, bool serverToClient) {
  const Bytes context = NtsExporterContext(serverToClient);
  SivKey key{};
  if (mbedtls_ssl_export_keying_material(&ssl, key.data(), key.size(), kNtsExporterLabel,
                                         std::strlen(kNtsExporterLabel), context.data(),
                                         context.size(), 1) != 0) {
    Fail("the session's keys could not be exported");
  }
  return key;
}

bool Again(int result) {
  return result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE;
}

}  // namespace

NtsKeys MbedtlsKeyExchange::Exchange(SocketApi::Handle socket, const std::string& host,
                                     const NtsTrust& trust, int timeoutMs) {
  certificate_.clear();
  if (psa_crypto_init() != PSA_SUCCESS) Fail("the system gave no randomness for TLS");
  Transport transport{sockets_, socket, Clock::now() + std::chrono::milliseconds(timeoutMs)};
  Judgement judgement{trust, WinsockAddressBytes(host), {}, {}};
  Session session;
  mbedtls_ssl_config& config = session.config;
  mbedtls_ssl_context& ssl = session.ssl;
  const char* protocols[] = {kNtsKeAlpn, nullptr};
  if (mbedtls_ssl_config_defaults(&config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                  MBEDTLS_SSL_PRESET_DEFAULT) != 0 ||
      mbedtls_ssl_conf_alpn_protocols(&config, protocols) != 0) {
    Fail("TLS 1.3 could not be set up");
  }
  mbedtls_ssl_conf_min_tls_version(&config, MBEDTLS_SSL_VERSION_TLS1_3);
  mbedtls_ssl_conf_max_tls_version(&config, MBEDTLS_SSL_VERSION_TLS1_3);
  mbedtls_ssl_conf_authmode(&config, MBEDTLS_SSL_VERIFY_REQUIRED);
  mbedtls_ssl_conf_ca_chain(&config, &roots_, nullptr);
  mbedtls_ssl_conf_verify(&config, &Judge, &judgement);
  mbedtls_ssl_conf_rng(&config, &mbedtls_psa_get_random, MBEDTLS_PSA_RANDOM_STATE);
  // An address goes without a server name (some servers drop a connection that names an address
  // there); Judge checks it against the certificate.
  if (mbedtls_ssl_setup(&ssl, &config) != 0 ||
      mbedtls_ssl_set_hostname(&ssl, judgement.address.empty() ? host.c_str() : nullptr) != 0) {
    Fail("TLS 1.3 could not be set up");
  }
  mbedtls_ssl_set_bio(&ssl, &transport, &Send, nullptr, &Receive);

  int result = 0;
  while (Again(result = mbedtls_ssl_handshake(&ssl))) {
  }
  certificate_ = judgement.certificate;
  transport.CheckAfter("the TLS handshake failed");
  if (result == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED) {
    Fail(CertificateFault(mbedtls_ssl_get_verify_result(&ssl), judgement.names));
  }
  if (result == MBEDTLS_ERR_SSL_FATAL_ALERT_MESSAGE) {
    // The alert's description stays where the library read it; 3.6 has no accessor for it.
    const unsigned alert = ssl.MBEDTLS_PRIVATE(in_msg)[1];
    // A server of TLS 1.2 at most answers the offer of 1.3 alone with this alert.
    if (alert == MBEDTLS_SSL_ALERT_MSG_PROTOCOL_VERSION) Fail("the server does not speak TLS 1.3");
    Fail("the server ended the TLS handshake (alert " + std::to_string(alert) + ")");
  }
  if (result == MBEDTLS_ERR_SSL_CONN_EOF) {
    Fail("the server closed the connection during the TLS handshake");
  }
  // A server of TLS 1.2 that answers with its own version.
  if (result == MBEDTLS_ERR_SSL_BAD_PROTOCOL_VERSION) Fail("the server does not speak TLS 1.3");
  if (result != 0) Fail("the TLS handshake failed (" + LibraryError(result) + ")");
  // Agreed, not merely offered: a server may complete the handshake without choosing.
  const char* chosen = mbedtls_ssl_get_alpn_protocol(&ssl);
  if (chosen == nullptr || std::strcmp(chosen, kNtsKeAlpn) != 0) {
    Fail("the server did not agree to the key exchange's protocol (ALPN ntske/1)");
  }

  const Bytes request = NtsKeRequest();
  for (std::size_t sent = 0; sent < request.size();) {
    const int n = mbedtls_ssl_write(&ssl, request.data() + sent, request.size() - sent);
    if (Again(n)) continue;
    transport.CheckAfter("the request could not be sent");
    if (n < 0) Fail("the request could not be sent (" + LibraryError(n) + ")");
    sent += static_cast<std::size_t>(n);
  }
  NtsKeReader reader;
  std::uint8_t buffer[4096];
  while (reader.state() == NtsKeReader::State::kMore) {
    const int n = mbedtls_ssl_read(&ssl, buffer, sizeof buffer);
    if (Again(n)) continue;
    transport.CheckAfter("the answer could not be read");
    if (n == 0 || n == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || n == MBEDTLS_ERR_SSL_CONN_EOF) {
      reader.Closed();
    } else if (n < 0) {
      Fail("the answer could not be read (" + LibraryError(n) + ")");
    } else {
      reader.Take(buffer, static_cast<std::size_t>(n));
    }
  }
  if (reader.state() == NtsKeReader::State::kFailed) Fail(reader.why());
  return {reader.answer(), Exported(ssl, false), Exported(ssl, true)};
}
