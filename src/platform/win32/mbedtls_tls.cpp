#include "platform/win32/mbedtls_tls.h"

#include <windows.h>

#include <mbedtls/ssl.h>
// The one header of the library without C++'s linkage block.
extern "C" {
#include <mbedtls/psa_util.h>
}
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "base/printable_text.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "nts/certificate_faults.h"
#include "platform/win32/chain_policy.h"
#include "platform/win32/sockets.h"
#include "platform/win32/system_library.h"
#include "platform/win32/text.h"
#include "platform/win32/tls_words.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  throw ENtsRefused(why);
}

// What the record layer's callbacks share: the socket, the limit of the step under way, and what
// went wrong beneath the TLS library.
struct Transport {
  SocketApi& sockets;
  SocketApi::Handle socket;
  Clock::time_point end{};
  bool timedOut = false;
  int error = 0;

  void Start(int timeoutMs) {
    end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    timedOut = false;
    error = 0;
  }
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
  // error. A connection that the server reset or closed is its refusal, as a TLS alert is.
  void CheckAfter(const char* step, const char* during) const {
    if (timedOut) throw EIdReadTimeout();
    if (error == wsa::kConnectionReset || error == wsa::kConnectionAborted) {
      Fail(std::string("the server ended the connection ") + during);
    }
    if (error != 0) Fail(std::string(step) + " (" + SystemMessage(error) + ")");
  }
};

int SendBytes(void* context, const unsigned char* bytes, std::size_t size) {
  auto& transport = *static_cast<Transport*>(context);
  const int left = transport.LeftMs();
  if (left <= 0) return transport.TimedOut();
  const int error = WinsockSendStream(transport.socket, {bytes, size}, left);
  if (error == wsa::kTimedOut) return transport.TimedOut();
  if (error != 0) return transport.Failed(error);
  return static_cast<int>(size);
}

// The library's own limit (the configuration's read time-out) is not set: the transport's is the
// step's.
int ReceiveBytes(void* context, unsigned char* into, std::size_t size, std::uint32_t) {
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

// Whether host is named only by a wildcard that stands for a whole top-level domain ("*.test" for
// "a.test"), which no authority may vouch for (RFC 6125, section 7.2) and the Linux program's
// GnuTLS refuses; Wine's policy takes it. host is in its ASCII form.
bool OnlyByBroadWildcard(const mbedtls_x509_crt& certificate, const std::string& host) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
  };
  const std::string name = lower(host);
  bool broad = false;
  for (const mbedtls_x509_sequence* entry = &certificate.subject_alt_names;
       entry != nullptr && entry->buf.p != nullptr; entry = entry->next) {
    mbedtls_x509_subject_alternative_name san{};
    if (mbedtls_x509_parse_subject_alt_name(&entry->buf, &san) != 0) continue;
    const mbedtls_x509_buf& value = san.san.unstructured_name;
    const std::string dns =
        san.type == MBEDTLS_X509_SAN_DNS_NAME
            ? lower(std::string(reinterpret_cast<const char*>(value.p), value.len))
            : std::string();
    mbedtls_x509_free_subject_alt_name(&san);
    if (dns.empty()) continue;
    if (dns == name) return false;
    const std::size_t dot = name.find('.');
    if (dns.starts_with("*.") && dns.find('.', 2) == std::string::npos &&
        dot != std::string::npos && name.substr(dot) == dns.substr(1)) {
      broad = true;
    }
  }
  return broad;
}

// A name in any script as IDNA writes it, for the server name and the certificate's check, as
// the resolver looks it up; an address, or a name already in ASCII, as it stands.
std::wstring AsciiName(const std::wstring& name) {
  using IdnToAsciiFunction = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);
  static const IdnToAsciiFunction toAscii = [] {
    IdnToAsciiFunction found = nullptr;
    Find(GetModuleHandleW(L"kernel32.dll"), "IdnToAscii", found);
    if (found == nullptr) Find(LoadSystemLibrary(L"normaliz.dll"), "IdnToAscii", found);
    return found;
  }();
  wchar_t ascii[256];
  const int length = toAscii != nullptr ? toAscii(0, name.c_str(), -1, ascii, 256) : 0;
  if (length <= 0) return name;
  return ascii;
}

bool Again(int result) {
  return result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE;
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

class MbedtlsConnection final : public NtsTlsConnection {
 public:
  MbedtlsConnection(SocketApi& sockets, SocketApi::Handle socket, const std::string& host)
      : transport_{sockets, socket}, address_(WinsockAddressBytes(host)) {
    if (psa_crypto_init() != PSA_SUCCESS) Fail("the system gave no randomness for TLS");
    const bool hostIsAddress = !address_.empty();
    if (!hostIsAddress) name_ = AsciiName(WideFromUtf8(host));
    const std::string serverName = Utf8FromWide(name_.c_str());
    static const char* const protocols[] = {kNtsKeAlpn, nullptr};
    if (mbedtls_ssl_config_defaults(&config_, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT) != 0 ||
        mbedtls_ssl_conf_alpn_protocols(&config_, const_cast<const char**>(protocols)) != 0) {
      Fail("TLS 1.3 could not be set up");
    }
    mbedtls_ssl_conf_min_tls_version(&config_, MBEDTLS_SSL_VERSION_TLS1_3);
    mbedtls_ssl_conf_max_tls_version(&config_, MBEDTLS_SSL_VERSION_TLS1_3);
    // The chain is Windows' to judge, once the handshake has it (Handshake, below); the library
    // still checks that the server holds the certificate's key.
    mbedtls_ssl_conf_authmode(&config_, MBEDTLS_SSL_VERIFY_NONE);
    mbedtls_ssl_conf_rng(&config_, &mbedtls_psa_get_random, MBEDTLS_PSA_RANDOM_STATE);
    // An address goes without a server name (some servers drop a connection that names an
    // address there).
    if (mbedtls_ssl_setup(&ssl_, &config_) != 0 ||
        mbedtls_ssl_set_hostname(&ssl_, hostIsAddress ? nullptr : serverName.c_str()) != 0) {
      Fail("TLS 1.3 could not be set up");
    }
    mbedtls_ssl_set_bio(&ssl_, &transport_, &SendBytes, nullptr, &ReceiveBytes);
  }

  CertificateDates Handshake(int timeoutMs) override {
    transport_.Start(timeoutMs);
    int result = 0;
    while (Again(result = mbedtls_ssl_handshake(&ssl_))) {
    }
    transport_.CheckAfter("the TLS handshake failed", "during the TLS handshake");
    if (result == MBEDTLS_ERR_SSL_FATAL_ALERT_MESSAGE) {
      // The alert's description stays where the library read it; 3.6 has no accessor for it.
      const unsigned alert = ssl_.MBEDTLS_PRIVATE(in_msg)[1];
      // A server of TLS 1.2 at most answers the offer of 1.3 alone with this alert.
      if (alert == MBEDTLS_SSL_ALERT_MSG_PROTOCOL_VERSION) {
        Fail("the server does not speak TLS 1.3");
      }
      Fail("the server ended the TLS handshake (" + TlsAlertName(alert) + ")");
    }
    if (result == MBEDTLS_ERR_SSL_CONN_EOF) {
      Fail("the server ended the connection during the TLS handshake");
    }
    // A server of TLS 1.2 that answers with its own version.
    if (result == MBEDTLS_ERR_SSL_BAD_PROTOCOL_VERSION) Fail("the server does not speak TLS 1.3");
    if (result != 0) Fail("the TLS handshake failed (" + MbedtlsFault(result) + ")");

    const mbedtls_x509_crt* peer = mbedtls_ssl_get_peer_cert(&ssl_);
    if (peer == nullptr) Fail("the server sent no certificate");
    DerChain chain;
    for (const mbedtls_x509_crt* c = peer; c != nullptr && c->raw.p != nullptr; c = c->next) {
      chain.emplace_back(c->raw.p, c->raw.len);
    }
    const std::string names = NamesOf(*peer);
    const CertificateDates dates = JudgeServerChain(chain, name_, names);
    if (address_.empty() ? OnlyByBroadWildcard(*peer, Utf8FromWide(name_.c_str()))
                         : !NamesAddress(*peer, address_)) {
      Fail(certificate_fault::OtherName(names));
    }
    // Agreed, not merely offered: a server may complete the handshake without choosing.
    const char* chosen = mbedtls_ssl_get_alpn_protocol(&ssl_);
    if (chosen == nullptr || std::strcmp(chosen, kNtsKeAlpn) != 0) {
      Fail("the server did not agree to the key exchange's protocol (ALPN ntske/1)");
    }
    return dates;
  }

  std::string CertificateText() override {
    const mbedtls_x509_crt* peer = mbedtls_ssl_get_peer_cert(&ssl_);
    if (peer == nullptr) return {};
    return "subject " + Dn(peer->subject) + ", issuer " + Dn(peer->issuer);
  }

  void Send(std::span<const std::uint8_t> bytes, int timeoutMs) override {
    transport_.Start(timeoutMs);
    for (std::size_t sent = 0; sent < bytes.size();) {
      const int n = mbedtls_ssl_write(&ssl_, bytes.data() + sent, bytes.size() - sent);
      if (Again(n)) continue;
      transport_.CheckAfter("the request could not be sent", "before the request went");
      if (n < 0) Fail("the request could not be sent (" + MbedtlsFault(n) + ")");
      sent += static_cast<std::size_t>(n);
    }
  }

  std::size_t Receive(std::span<std::uint8_t> into, int timeoutMs) override {
    transport_.Start(timeoutMs);
    for (;;) {
      const int n = mbedtls_ssl_read(&ssl_, into.data(), into.size());
      if (Again(n)) continue;
      transport_.CheckAfter("the answer could not be read", "before its answer's end");
      // An end without TLS's close is an end too: the reader says whether the answer was whole.
      if (n == 0 || n == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || n == MBEDTLS_ERR_SSL_CONN_EOF) {
        return 0;
      }
      if (n < 0) Fail("the answer could not be read (" + MbedtlsFault(n) + ")");
      return static_cast<std::size_t>(n);
    }
  }

  SivKey ExportKey(bool serverToClient) override {
    const Bytes context = NtsExporterContext(serverToClient);
    SivKey key{};
    if (mbedtls_ssl_export_keying_material(&ssl_, key.data(), key.size(), kNtsExporterLabel,
                                           std::strlen(kNtsExporterLabel), context.data(),
                                           context.size(), 1) != 0) {
      Fail("the session's keys could not be exported");
    }
    return key;
  }

 private:
  Transport transport_;
  const std::vector<std::uint8_t> address_;  // the host's, where it is an address
  std::wstring name_;                        // else its name as the certificate must name it
  Session session_;
  mbedtls_ssl_config& config_ = session_.config;
  mbedtls_ssl_context& ssl_ = session_.ssl;
};

}  // namespace

std::unique_ptr<NtsTlsConnection> MbedtlsTls::Open(SocketApi::Handle socket,
                                                   const std::string& host) {
  return std::make_unique<MbedtlsConnection>(sockets_, socket, host);
}
