#include "platform/gnutls/gnutls_tls.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "base/printable_text.h"
#include "net/errors.h"
#include "nts/certificate_faults.h"
#include "platform/gnutls/system_authorities.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  throw ENtsRefused(why);
}

std::string ErrorText(int code) {
  return gnutls_strerror(code);
}

bool Again(int result) {
  return result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED;
}

// One step's limit.
class Deadline {
 public:
  explicit Deadline(int timeoutMs) : end_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}
  // Waits until the socket can go on in the direction GnuTLS last asked for; at the limit the
  // step has timed out.
  void Wait(gnutls_session_t session, int fd) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    if (left <= 0) throw EIdReadTimeout();
    pollfd watch{
        fd, static_cast<short>(gnutls_record_get_direction(session) == 1 ? POLLOUT : POLLIN), 0};
    if (poll(&watch, 1, static_cast<int>(left)) == 0) throw EIdReadTimeout();
  }

 private:
  Clock::time_point end_;
};

// The peer's certificate, the first of its chain.
struct PeerCertificate {
  gnutls_x509_crt_t handle = nullptr;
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
  PeerCertificate(const PeerCertificate&) = delete;
  PeerCertificate& operator=(const PeerCertificate&) = delete;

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
    for (unsigned int i = 0; handle != nullptr; ++i) {
      char name[256];
      std::size_t size = sizeof name;
      unsigned int critical = 0;
      const int type = gnutls_x509_crt_get_subject_alt_name(handle, i, name, &size, &critical);
      if (type == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE) break;
      if (type != GNUTLS_SAN_DNSNAME && type != GNUTLS_SAN_IPADDRESS) continue;
      if (!names.empty()) names += ", ";
      if (type == GNUTLS_SAN_DNSNAME) {
        names += PrintableText(std::string(name, size));
      } else {
        char text[INET6_ADDRSTRLEN] = "?";
        inet_ntop(size == 4 ? AF_INET : AF_INET6, name, text, sizeof text);
        names += text;
      }
    }
    return names.empty() ? Dn(&gnutls_x509_crt_get_dn3) : names;
  }
};

// Why the certificate was not accepted, in the program's words.
std::string CertificateFault(gnutls_session_t session, unsigned int status) {
  if ((status & GNUTLS_CERT_UNEXPECTED_OWNER) != 0) {
    return certificate_fault::OtherName(PeerCertificate(session).Names());
  }
  if ((status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA)) != 0) {
    return certificate_fault::kUntrusted;
  }
  if ((status & GNUTLS_CERT_PURPOSE_MISMATCH) != 0) return certificate_fault::kNotForServers;
  if ((status & GNUTLS_CERT_INSECURE_ALGORITHM) != 0) return certificate_fault::kWeak;
  if ((status & GNUTLS_CERT_SIGNER_CONSTRAINTS_FAILURE) != 0) {
    return certificate_fault::kOutsideConstraints;
  }
  gnutls_datum_t text{};
  std::string said = "the certificate was not accepted";
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) >= 0) {
    said += " (" + PrintableText(std::string(reinterpret_cast<const char*>(text.data), text.size)) +
            ")";
    gnutls_free(text.data);
  }
  return said;
}

// The dates of the path that the verification took, from the server's certificate to the trusted
// authority's, gathered as GnuTLS reports each step of it. Its report has no pointer of the
// caller's: the handshake's thread names where they go.
thread_local CertificateDates* pathDates = nullptr;

void TakeDates(gnutls_x509_crt_t certificate) {
  if (certificate == nullptr || pathDates == nullptr) return;
  pathDates->validFrom = std::max<std::int64_t>(pathDates->validFrom,
                                                gnutls_x509_crt_get_activation_time(certificate));
  pathDates->validUntil = std::min<std::int64_t>(pathDates->validUntil,
                                                 gnutls_x509_crt_get_expiration_time(certificate));
}

// Where the dates go while a handshake runs.
struct DatesGathered {
  explicit DatesGathered(CertificateDates& dates) { pathDates = &dates; }
  ~DatesGathered() { pathDates = nullptr; }
  DatesGathered(const DatesGathered&) = delete;
  DatesGathered& operator=(const DatesGathered&) = delete;
};

int OnPathStep(gnutls_x509_crt_t certificate, gnutls_x509_crt_t issuer, gnutls_x509_crl_t,
               unsigned int) {
  TakeDates(certificate);
  TakeDates(issuer);
  return 0;
}

struct Credentials {
  gnutls_certificate_credentials_t handle = nullptr;
  explicit Credentials(gnutls_certificate_verify_function* verify) {
    if (gnutls_certificate_allocate_credentials(&handle) < 0) Fail("no TLS credentials");
    // The dates are the caller's to judge, at a time that can be believed.
    gnutls_certificate_set_verify_flags(
        handle, GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS);
    gnutls_certificate_set_verify_function(handle, verify);
  }
  ~Credentials() { gnutls_certificate_free_credentials(handle); }
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
};

struct Session {
  gnutls_session_t handle = nullptr;
  Session() {
    // No session tickets: a one-shot client never resumes, and a ticket would link its runs.
    if (gnutls_init(&handle, GNUTLS_CLIENT | GNUTLS_NO_TICKETS) < 0) Fail("no TLS session");
  }
  ~Session() { gnutls_deinit(handle); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

class GnutlsConnection final : public NtsTlsConnection {
 public:
  GnutlsConnection(int fd, const std::string& host) : fd_(fd), host_(host), credentials_(&Verify) {
    in6_addr address{};
    const bool hostIsAddress = inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                               inet_pton(AF_INET6, host.c_str(), &address) == 1;
    // The request and the answer are a few small writes each: without this the exchange waits on
    // delayed acknowledgements, 40 ms at a time.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    gnutls_session_t s = session_.handle;
    // TLS 1.3 alone, and the profile that refuses keys below 112 bits of strength (RSA 2048,
    // P-224) in the handshake and in the chain. (The profile goes here: verification flags would
    // add their bits to the priority's own profile, making another.)
    if (gnutls_priority_set_direct(s, "NORMAL:-VERS-ALL:+VERS-TLS1.3:%PROFILE_MEDIUM", nullptr) <
            0 ||
        gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, credentials_.handle) < 0) {
      Fail("TLS 1.3 could not be set up");
    }
    // An address goes without a server name: the certificate's address entries name it. A name in
    // any script goes as IDNA writes it.
    if (!hostIsAddress) gnutls_server_name_set(s, GNUTLS_NAME_DNS, host.data(), host.size());
    gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(kNtsKeAlpn)),
                        static_cast<unsigned int>(std::strlen(kNtsKeAlpn))};
    gnutls_alpn_set_protocols(s, &alpn, 1, GNUTLS_ALPN_MANDATORY);
    // The chain, the host and the purpose of a TLS server (Verify, below).
    checks_[0] = {GNUTLS_DT_DNS_HOSTNAME, reinterpret_cast<unsigned char*>(host_.data()), 0};
    checks_[1] = {GNUTLS_DT_KEY_PURPOSE_OID,
                  reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_SERVER)), 0};
    gnutls_session_set_verify_output_function(s, &OnPathStep);
    gnutls_session_set_ptr(s, this);
    gnutls_transport_set_int(s, fd);
    gnutls_handshake_set_timeout(s, GNUTLS_INDEFINITE_TIMEOUT);
  }

  CertificateDates Handshake(int timeoutMs) override {
    CertificateDates dates{0, std::numeric_limits<std::int64_t>::max()};
    const DatesGathered gathered(dates);
    const Deadline deadline(timeoutMs);
    int result = 0;
    while (Again(result = gnutls_handshake(session_.handle))) deadline.Wait(session_.handle, fd_);
    if (result == GNUTLS_E_CERTIFICATE_ERROR || result == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
      Fail(CertificateFault(session_.handle, status_));
    }
    // A server of TLS 1.2 at most answers the offer of 1.3 alone with this alert.
    if (result == GNUTLS_E_UNSUPPORTED_VERSION_PACKET ||
        (result == GNUTLS_E_FATAL_ALERT_RECEIVED &&
         gnutls_alert_get(session_.handle) == GNUTLS_A_PROTOCOL_VERSION)) {
      Fail("the server does not speak TLS 1.3");
    }
    if (result == GNUTLS_E_FATAL_ALERT_RECEIVED) {
      Fail(std::string("the server ended the TLS handshake (") +
           gnutls_alert_get_name(gnutls_alert_get(session_.handle)) + ")");
    }
    // Closed or reset, which the systems tell apart differently: the server's refusal alike.
    if (result == GNUTLS_E_PREMATURE_TERMINATION || result == GNUTLS_E_PULL_ERROR ||
        result == GNUTLS_E_PUSH_ERROR) {
      Fail("the server ended the connection during the TLS handshake");
    }
    if (result < 0) Fail("the TLS handshake failed (" + ErrorText(result) + ")");
    // Agreed, not merely offered: a server may complete the handshake without choosing.
    gnutls_datum_t chosen{};
    if (gnutls_alpn_get_selected_protocol(session_.handle, &chosen) < 0 ||
        chosen.size != std::strlen(kNtsKeAlpn) ||
        std::memcmp(chosen.data, kNtsKeAlpn, chosen.size) != 0) {
      Fail("the server did not agree to the key exchange's protocol (ALPN ntske/1)");
    }
    return dates;
  }

  std::string CertificateText() override {
    const PeerCertificate peer(session_.handle);
    if (peer.handle == nullptr) return {};
    return "subject " + peer.Dn(&gnutls_x509_crt_get_dn3) + ", issuer " +
           peer.Dn(&gnutls_x509_crt_get_issuer_dn3);
  }

  void Send(std::span<const std::uint8_t> bytes, int timeoutMs) override {
    const Deadline deadline(timeoutMs);
    for (std::size_t sent = 0; sent < bytes.size();) {
      const auto n = gnutls_record_send(session_.handle, bytes.data() + sent, bytes.size() - sent);
      if (Again(static_cast<int>(n))) {
        deadline.Wait(session_.handle, fd_);
        continue;
      }
      if (n < 0) Fail("the request could not be sent (" + ErrorText(static_cast<int>(n)) + ")");
      sent += static_cast<std::size_t>(n);
    }
  }

  std::size_t Receive(std::span<std::uint8_t> into, int timeoutMs) override {
    const Deadline deadline(timeoutMs);
    for (;;) {
      const auto n = gnutls_record_recv(session_.handle, into.data(), into.size());
      if (Again(static_cast<int>(n))) {
        deadline.Wait(session_.handle, fd_);
        continue;
      }
      // An end without TLS's close is an end too: the reader says whether the answer was whole.
      if (n == 0 || n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
      if (n < 0) Fail("the answer could not be read (" + ErrorText(static_cast<int>(n)) + ")");
      return static_cast<std::size_t>(n);
    }
  }

  SivKey ExportKey(bool serverToClient) override {
    const Bytes context = NtsExporterContext(serverToClient);
    SivKey key{};
    if (gnutls_prf_rfc5705(session_.handle, std::strlen(kNtsExporterLabel), kNtsExporterLabel,
                           context.size(), reinterpret_cast<const char*>(context.data()),
                           key.size(), reinterpret_cast<char*>(key.data())) < 0) {
      Fail("the session's keys could not be exported");
    }
    return key;
  }

 private:
  // The chain's judgement, as the handshake takes the server's certificates: the authorities they
  // name trusted, then the chain verified against them, the host and the purpose. 0 lets the
  // handshake go on.
  static int Verify(gnutls_session_t session) {
    auto& connection = *static_cast<GnutlsConnection*>(gnutls_session_get_ptr(session));
    unsigned int count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
    TrustAuthoritiesNamedBy(connection.credentials_.handle, chain, count);
    connection.status_ = GNUTLS_CERT_INVALID;
    if (gnutls_certificate_verify_peers(session, connection.checks_, 2, &connection.status_) < 0) {
      connection.status_ |= GNUTLS_CERT_INVALID;
    }
    return connection.status_ == 0 ? 0 : GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR;
  }

  const int fd_;
  std::string host_;
  unsigned int status_ = 0;  // the chain's, as Verify found it
  // What the verification checks the chain against, which the session refers to, not copies.
  gnutls_typed_vdata_st checks_[2]{};
  Credentials credentials_;
  Session session_;
};

}  // namespace

std::unique_ptr<NtsTlsConnection> GnutlsTls::Open(SocketApi::Handle socket,
                                                  const std::string& host) {
  return std::make_unique<GnutlsConnection>(static_cast<int>(socket), host);
}
