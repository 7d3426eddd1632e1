#include "platform/gnutls/system_authorities.h"

#include <gnutls/x509.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Where Debian's GnuTLS reads the system's authorities (the trust store its build names).
constexpr const char* kBundle = "/etc/ssl/certs/ca-certificates.crt";

using Der = std::span<const unsigned char>;

// A DER element at the start of der: all it spans, its tag, and its contents.
struct Element {
  Der whole;
  unsigned char tag;
  Der contents;
};

// Nothing where der holds no whole element.
std::optional<Element> ElementAt(Der der) {
  if (der.size() < 2) return std::nullopt;
  std::size_t length = der[1], header = 2;
  if ((length & 0x80) != 0) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || der.size() < 2 + bytes) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | der[2 + i];
    header += bytes;
  }
  if (der.size() - header < length) return std::nullopt;
  return Element{der.first(header + length), der[0], der.subspan(header, length)};
}

// A certificate's subject, as its bytes stand (RFC 5280, section 4.1): in TBSCertificate, after the
// version where it is given ([0]), the serial number, the signature's algorithm, the issuer and
// the validity.
std::optional<Der> SubjectOf(Der certificate) {
  constexpr unsigned char kVersion = 0xA0, kSequence = 0x30;
  const auto outer = ElementAt(certificate);
  if (!outer) return std::nullopt;
  const auto tbs = ElementAt(outer->contents);
  if (!tbs) return std::nullopt;
  Der rest = tbs->contents;
  if (const auto version = ElementAt(rest); version && version->tag == kVersion) {
    rest = rest.subspan(version->whole.size());
  }
  for (int skipped = 0; skipped < 4; ++skipped) {
    const auto field = ElementAt(rest);
    if (!field) return std::nullopt;
    rest = rest.subspan(field->whole.size());
  }
  const auto subject = ElementAt(rest);
  if (!subject || subject->tag != kSequence) return std::nullopt;
  return subject->whole;
}

std::optional<std::string> BundleText() {
  std::FILE* file = std::fopen(kBundle, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char piece[65536];
  for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) text.append(piece, n);
  std::fclose(file);
  return text;
}

// The names of the issuers of the certificates in chain.
std::vector<std::vector<unsigned char>> IssuersOf(const gnutls_datum_t* chain, unsigned count) {
  std::vector<std::vector<unsigned char>> issuers;
  for (unsigned i = 0; i < count; ++i) {
    gnutls_x509_crt_t certificate = nullptr;
    if (gnutls_x509_crt_init(&certificate) < 0) continue;
    gnutls_datum_t name{};
    if (gnutls_x509_crt_import(certificate, &chain[i], GNUTLS_X509_FMT_DER) >= 0 &&
        gnutls_x509_crt_get_raw_issuer_dn(certificate, &name) >= 0) {
      issuers.emplace_back(name.data, name.data + name.size);
      gnutls_free(name.data);
    }
    gnutls_x509_crt_deinit(certificate);
  }
  return issuers;
}

}  // namespace

void TrustAuthoritiesNamedBy(gnutls_certificate_credentials_t credentials,
                             const gnutls_datum_t* chain, unsigned count) {
  const std::optional<std::string> bundle = BundleText();
  if (!bundle) {
    gnutls_certificate_set_x509_system_trust(credentials);
    return;
  }
  const std::vector<std::vector<unsigned char>> issuers = IssuersOf(chain, count);
  gnutls_x509_trust_list_t trusted = nullptr;
  gnutls_certificate_get_trust_list(credentials, &trusted);
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  for (std::size_t begin = bundle->find(kBegin); begin != std::string::npos;
       begin = bundle->find(kBegin, begin + kBegin.size())) {
    const std::size_t end = bundle->find(kEnd, begin);
    if (end == std::string::npos) break;
    gnutls_datum_t pem{reinterpret_cast<unsigned char*>(const_cast<char*>(bundle->data() + begin)),
                       static_cast<unsigned>(end + kEnd.size() - begin)};
    gnutls_datum_t der{};
    if (gnutls_pem_base64_decode2("CERTIFICATE", &pem, &der) < 0) continue;
    const std::optional<Der> subject = SubjectOf({der.data, der.size});
    const bool named =
        subject && std::any_of(issuers.begin(), issuers.end(), [&](const auto& issuer) {
          return std::equal(issuer.begin(), issuer.end(), subject->begin(), subject->end());
        });
    if (named)
      gnutls_x509_trust_list_add_trust_mem(trusted, &der, nullptr, GNUTLS_X509_FMT_DER, 0, 0);
    gnutls_free(der.data);
  }
}
