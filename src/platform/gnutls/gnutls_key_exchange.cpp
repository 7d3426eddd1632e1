/*
 * Runs one whole NTS key exchange over a connected socket. Exchange sets up a TLS 1.3 session,
 * shakes hands, checks the agreed protocol, sends the request, feeds the answer to an NtsKeReader
 * and finally derives both keys from the session. One Deadline covers all the waiting. A refusal
 * or fault leaves as ENtsRefused through Fail, a wait that runs out as EIdReadTimeout, and the
 * small structs release the GnuTLS handles on either way out.
 */
#include "platform/gnutls/gnutls_key_exchange.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "base/printable_text.h"
#include "net/errors.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  throw ENtsRefused(why);
}

// The handshake's and the records' waits share one limit.
class Deadline {
 public:
  // The end is fixed once, on a clock that setting the system time does not move. With 5000 ms, a
  // handshake that takes 3000 leaves 2000 for the request and the answer.
  explicit Deadline(int timeoutMs) : end_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}
  // Waits until the socket can go on in the direction GnuTLS last asked for; false at the limit.
  bool Wait(gnutls_session_t session, int fd) const {
    // Rounded up, so that 0.4 ms left waits 1 ms; rounded down it would be 0 and count as the
    // limit reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    if (left <= 0) return false;
    // Direction 1 means that GnuTLS was stopped while writing. A handshake needs both directions,
    // so this is asked anew at each wait.
    pollfd watch{
        fd, static_cast<short>(gnutls_record_get_direction(session) == 1 ? POLLOUT : POLLIN), 0};
    return poll(&watch, 1, static_cast<int>(left)) > 0;
  }

 private:
  Clock::time_point end_;
};

// These two codes are no failure: the same call is to be repeated once the socket is ready.
bool Again(int result) {
  return result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED;
}

struct Credentials {
  gnutls_certificate_credentials_t handle = nullptr;
  Credentials() {
    if (gnutls_certificate_allocate_credentials(&handle) < 0) Fail("no TLS credentials");
    // The system's store of authorities; none found leaves every certificate untrusted.
    gnutls_certificate_set_x509_system_trust(handle);
  }
  ~Credentials() { gnutls_certificate_free_credentials(handle); }
};

struct Session {
  gnutls_session_t handle = nullptr;
  Session() {
    if (gnutls_init(&handle, GNUTLS_CLIENT) < 0) Fail("no TLS session");
  }
  ~Session() { gnutls_deinit(handle); }
};

// The peer's certificate, the first of its chain.
struct PeerCertificate {
  gnutls_x509_crt_t handle = nullptr;
  // The chain belongs to the session and is not freed here. If there is none, or it cannot be
  // parsed, handle stays or becomes null, and the methods below answer "?".
  explicit PeerCertificate(gnutls_session_t session) {
    unsigned int count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
    if (chain == nullptr || count == 0 || gnutls_x509_crt_init(&handle) < 0) return;
    if (gnutls_x509_crt_import(handle, chain, GNUTLS_X509_FMT_DER) < 0) {
      gnutls_x509_crt_deinit(handle);
      handle = nullptr;
    }
  }
  ~PeerCertificate() {
    if (handle != nullptr) gnutls_x509_crt_deinit(handle);
  }
  // The getter chooses subject or issuer. GnuTLS allocates the text, so it is copied and then
  // freed with gnutls_free.
  std::string Dn(int (*get)(gnutls_x509_crt_t, gnutls_datum_t*, unsigned)) const {
    gnutls_datum_t dn{};
    if (handle == nullptr || get(handle, &dn, 0) < 0) return "?";
    std::string text(reinterpret_cast<const char*>(dn.data), dn.size);
    gnutls_free(dn.data);
    return PrintableText(text);
  }
  // The names it is for: its DNS and IP entries, else its common name.
  std::string Names() const {
    std::string names;
    // Entries are asked for by index until GnuTLS returns a negative code. Other kinds, such as
    // mail addresses, are skipped. Without a certificate the loop does not run and Dn gives "?".
    for (unsigned int i = 0; handle != nullptr; ++i) {
      char name[256];
      std::size_t size = sizeof name;
      unsigned int critical = 0;
      // size goes in as the buffer's room and comes back as the entry's length.
      const int type = gnutls_x509_crt_get_subject_alt_name(handle, i, name, &size, &critical);
      if (type < 0) break;
      if (type != GNUTLS_SAN_DNSNAME && type != GNUTLS_SAN_IPADDRESS) continue;
      if (!names.empty()) names += ", ";
      if (type == GNUTLS_SAN_DNSNAME) {
        names += PrintableText(std::string(name, size));
      } else {
        char text[INET6_ADDRSTRLEN] = "?";
        // An IP entry holds raw bytes, not text: 4 for IPv4, 16 for IPv6. If the conversion fails,
        // text remains "?".
        inet_ntop(size == 4 ? AF_INET : AF_INET6, name, text, sizeof text);
        names += text;
      }
    }
    return names.empty() ? Dn(&gnutls_x509_crt_get_dn3) : names;
  }
};

// Why the certificate was not accepted, in the program's words.
std::string CertificateFault(gnutls_session_t session) {
  const unsigned int status = gnutls_session_get_verify_cert_status(session);
  // Several bits may be set at once and the first match decides: a certificate that is expired and
  // also for another name is reported as being for another name.
  if ((status & GNUTLS_CERT_UNEXPECTED_OWNER) != 0) {
    return "the certificate is for another name (" + PeerCertificate(session).Names() + ")";
  }
  if ((status & GNUTLS_CERT_SIGNER_NOT_FOUND) != 0) {
    return "the certificate is not from a trusted authority";
  }
  if ((status & GNUTLS_CERT_EXPIRED) != 0) return "the certificate has expired";
  if ((status & GNUTLS_CERT_NOT_ACTIVATED) != 0) return "the certificate is not yet valid";
  gnutls_datum_t text{};
  std::string said = "the certificate was not accepted";
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) >= 0) {
    said += " (" + PrintableText(std::string(reinterpret_cast<const char*>(text.data), text.size)) +
            ")";
    gnutls_free(text.data);
  }
  return said;
}

// Both ends derive the same key from the session's secrets, the label and the context, so it never
// travels. Only the context differs between the two directions.
SivKey Exported(gnutls_session_t session, bool serverToClient) {
  const Bytes context = NtsExporterContext(serverToClient);
  SivKey key{};
  if (gnutls_prf_rfc5705(session, std::strlen(kNtsExporterLabel), kNtsExporterLabel, context.size(),
                         reinterpret_cast<const char*>(context.data()), key.size(),
                         reinterpret_cast<char*>(key.data())) < 0) {
    Fail("the session's keys could not be exported");
  }
  return key;
}

}  // namespace

NtsKeys GnutlsKeyExchange::Exchange(SocketApi::Handle socket, const std::string& host,
                                    const NtsTrust& trust, int timeoutMs) {
  // A failed exchange must not show the certificate of an earlier one.
  certificate_.clear();
  const int fd = static_cast<int>(socket);
  // Only tells an address from a name; the parsed value is not used. in6_addr has room for either
  // family.
  in6_addr address{};
  const bool hostIsAddress = inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                             inet_pton(AF_INET6, host.c_str(), &address) == 1;
  // The request and the answer are a few small writes each: without this the exchange waits on
  // delayed acknowledgements, 40 ms at a time.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Declared before the session, so it is destroyed after it: the session refers to these
  // credentials and does not copy them.
  const Credentials credentials;
  const Session session;
  gnutls_session_t s = session.handle;
  if (gnutls_priority_set_direct(s, "NORMAL:-VERS-ALL:+VERS-TLS1.3", nullptr) < 0 ||
      gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, credentials.handle) < 0) {
    Fail("TLS 1.3 could not be set up");
  }
  // An address goes without a server name: the certificate's address entries name it.
  if (!hostIsAddress) gnutls_server_name_set(s, GNUTLS_NAME_DNS, host.data(), host.size());
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(kNtsKeAlpn)),
                      static_cast<unsigned int>(std::strlen(kNtsKeAlpn))};
  gnutls_alpn_set_protocols(s, &alpn, 1, GNUTLS_ALPN_MANDATORY);
  const unsigned int dates = trust.checkDates ? 0
                                              : GNUTLS_VERIFY_DISABLE_TIME_CHECKS |
                                                    GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
  // The check runs inside gnutls_handshake. GnuTLS keeps the pointer to the host's text, so host
  // must outlive the session.
  gnutls_session_set_verify_cert(s, host.c_str(), dates);
  gnutls_transport_set_int(s, fd);
  // GnuTLS's own limit is turned off, which leaves the Deadline below as the one that counts. It
  // acts only when a call returns Again, so the socket must be non-blocking.
  gnutls_handshake_set_timeout(s, GNUTLS_INDEFINITE_TIMEOUT);

  const Deadline deadline(timeoutMs);
  int result = 0;
  while (Again(result = gnutls_handshake(s))) {
    if (!deadline.Wait(s, fd)) throw EIdReadTimeout();
  }
  // The particular causes come first, since the general test for a negative result further down
  // would take them all.
  if (result == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) Fail(CertificateFault(s));
  // A server of TLS 1.2 at most answers the offer of 1.3 alone with this alert.
  if (result == GNUTLS_E_UNSUPPORTED_VERSION_PACKET ||
      (result == GNUTLS_E_FATAL_ALERT_RECEIVED &&
       gnutls_alert_get(s) == GNUTLS_A_PROTOCOL_VERSION)) {
    Fail("the server does not speak TLS 1.3");
  }
  if (result == GNUTLS_E_FATAL_ALERT_RECEIVED) {
    Fail(std::string("the server ended the TLS handshake (") +
         gnutls_alert_get_name(gnutls_alert_get(s)) + ")");
  }
  if (result < 0) Fail(std::string("the TLS handshake failed (") + gnutls_strerror(result) + ")");
  {
    // Recorded before the protocol check, so CertificateText can still name the server if a later
    // step fails.
    const PeerCertificate peer(s);
    certificate_ = "subject " + peer.Dn(&gnutls_x509_crt_get_dn3) + ", issuer " +
                   peer.Dn(&gnutls_x509_crt_get_issuer_dn3);
  }
  // Agreed, not merely offered: a server may complete the handshake without choosing.
  gnutls_datum_t chosen{};
  // The sizes are compared first, so memcmp stays within the chosen name.
  if (gnutls_alpn_get_selected_protocol(s, &chosen) < 0 || chosen.size != alpn.size ||
      std::memcmp(chosen.data, alpn.data, alpn.size) != 0) {
    Fail("the server did not agree to the key exchange's protocol (ALPN ntske/1)");
  }

  const Bytes request = NtsKeRequest();
  for (std::size_t sent = 0; sent < request.size();) {
    // One call may take only part of the request. After Again, sent is unchanged, so the retry
    // passes the same bytes, as GnuTLS requires.
    const auto n = gnutls_record_send(s, request.data() + sent, request.size() - sent);
    if (Again(static_cast<int>(n))) {
      if (!deadline.Wait(s, fd)) throw EIdReadTimeout();
      continue;
    }
    if (n < 0)
      Fail(std::string("the request could not be sent (") + gnutls_strerror(static_cast<int>(n)) +
           ")");
    sent += static_cast<std::size_t>(n);
  }
  NtsKeReader reader;
  std::uint8_t buffer[4096];
  while (reader.state() == NtsKeReader::State::kMore) {
    const auto n = gnutls_record_recv(s, buffer, sizeof buffer);
    if (Again(static_cast<int>(n))) {
      if (!deadline.Wait(s, fd)) throw EIdReadTimeout();
      continue;
    }
    // An end with or without TLS's close goes to the reader, which knows whether the answer was
    // complete. The loop relies on Closed to move it out of kMore.
    if (n == 0 || n == GNUTLS_E_PREMATURE_TERMINATION) {
      reader.Closed();
    } else if (n < 0) {
      Fail(std::string("the answer could not be read (") + gnutls_strerror(static_cast<int>(n)) +
           ")");
    } else {
      reader.Take(buffer, static_cast<std::size_t>(n));
    }
  }
  if (reader.state() == NtsKeReader::State::kFailed) Fail(reader.why());
  // Client-to-server first, then server-to-client. Both have the same type, so swapping them would
  // still compile.
  return {reader.answer(), Exported(s, false), Exported(s, true)};
}
