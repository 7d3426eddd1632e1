/*
 * Decides whether the certificates a server sent lead to a root that Windows trusts for that
 * server, and gives the time span in which the whole path holds. JudgeServerChain passes through
 * three gates in turn: the chain engine's trust status, the SSL policy's verdict, and the key
 * strength of each certificate on the path. TrustFault and PolicyFault turn the system's codes
 * into the reason carried by ENtsRefused, so a normal return means that no gate objected. Expiry
 * refuses nothing here: the dates are masked out of both verdicts and handed back instead. The
 * crypt32 functions are looked up at run time, and Held releases what was opened on each way out.
 */
#include "platform/win32/chain_policy.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "nts/certificate_faults.h"
#include "nts/key_exchange.h"
#include "platform/win32/system_library.h"
#include "platform/win32/text.h"

namespace {

// The SSL policy's own flags (wininet's values, which the policy reads): leave the dates out, and
// the name, where the host is an address.
constexpr DWORD kIgnoreDates = 0x00002000;
constexpr DWORD kIgnoreName = 0x00001000;
// Strength as GnuTLS's medium profile asks: 112 bits.
constexpr DWORD kLeastRsaBits = 2048;
constexpr DWORD kLeastEcBits = 224;

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The crypt32 functions by pointer, with types taken from the header's declarations; decltype
// evaluates nothing, so naming them there calls for no import. A function added here needs its
// field, its Find and its place in Complete, or a null pointer could be called.
struct Crypt32 {
  decltype(&::CertCreateCertificateContext) createContext;
  decltype(&::CertFreeCertificateContext) freeContext;
  decltype(&::CertOpenStore) openStore;
  decltype(&::CertAddEncodedCertificateToStore) addToStore;
  decltype(&::CertCloseStore) closeStore;
  decltype(&::CertGetCertificateChain) getChain;
  decltype(&::CertVerifyCertificateChainPolicy) verifyPolicy;
  decltype(&::CertFreeCertificateChain) freeChain;
  decltype(&::CertGetPublicKeyLength) keyLength;

  Crypt32() {
    const HMODULE library = LoadSystemLibrary(L"crypt32.dll");
    Find(library, "CertCreateCertificateContext", createContext);
    Find(library, "CertFreeCertificateContext", freeContext);
    Find(library, "CertOpenStore", openStore);
    Find(library, "CertAddEncodedCertificateToStore", addToStore);
    Find(library, "CertCloseStore", closeStore);
    Find(library, "CertGetCertificateChain", getChain);
    Find(library, "CertVerifyCertificateChainPolicy", verifyPolicy);
    Find(library, "CertFreeCertificateChain", freeChain);
    Find(library, "CertGetPublicKeyLength", keyLength);
  }
  bool Complete() const {
    return createContext && freeContext && openStore && addToStore && closeStore && getChain &&
           verifyPolicy && freeChain && keyLength;
  }
};

// The table is built once and kept, while Complete is tested at each call: after an incomplete
// load, later calls throw as well rather than reach a null pointer.
const Crypt32& TheCrypt32() {
  static const Crypt32 crypt32;
  if (!crypt32.Complete()) {
    throw ENtsRefused("the system's certificate functions could not be loaded: " +
                      SystemMessage(GetLastError()));
  }
  return crypt32;
}

// What the chain engine and the policy hold, freed however the judgement ends.
struct Held {
  const Crypt32& crypt32;
  PCCERT_CONTEXT leaf = nullptr;
  HCERTSTORE sent = nullptr;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  ~Held() {
    if (chain != nullptr) crypt32.freeChain(chain);
    if (leaf != nullptr) crypt32.freeContext(leaf);
    if (sent != nullptr) crypt32.closeStore(sent, 0);
  }
};

std::int64_t UnixSeconds(const FILETIME& time) {
  // FILETIME counts 100 ns since 1601-01-01, 11 644 473 600 s before 1970.
  const std::int64_t ticks =
      static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
  // For example, 116'444'736'010'000'000 ticks are 11'644'473'601 s, which gives Unix second 1.
  // Fractions of a second are dropped.
  return ticks / 10'000'000 - 11'644'473'600;
}

bool TooWeak(const Crypt32& crypt32, const CERT_INFO& info) {
  // A copy, since the length function takes a pointer to non-const and info is const.
  CERT_PUBLIC_KEY_INFO key = info.SubjectPublicKeyInfo;
  const char* algorithm = key.Algorithm.pszObjId;
  // 0 where the system cannot tell (Wine, for EC keys).
  const DWORD bits = crypt32.keyLength(kEncoding, &key);
  // An RSA key whose length comes back as 0 counts as weak, unlike an EC key. So RSA of 1024 bits
  // is refused and of 2048 accepted; EC of 256 is accepted; other algorithms are not measured.
  if (std::strcmp(algorithm, szOID_RSA_RSA) == 0) return bits < kLeastRsaBits;
  if (std::strcmp(algorithm, szOID_ECC_PUBLIC_KEY) == 0) return bits != 0 && bits < kLeastEcBits;
  return false;
}

// What the engine found wrong with the path it built, the dates left out.
std::optional<std::string> TrustFault(DWORD errors) {
  errors &= ~static_cast<DWORD>(CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED |
                                CERT_TRUST_CTL_IS_NOT_TIME_VALID);
  // An expired certificate with no other fault ends here: its time bit is cleared and nothing
  // remains.
  if (errors == 0) return std::nullopt;
  // Several bits can be set at once, and the first match names the reason, so the order of these
  // tests decides what the user reads.
  if ((errors & CERT_TRUST_IS_REVOKED) != 0) return "the certificate has been revoked";
  if ((errors &
       (CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT |
        CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT | CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT |
        CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT)) != 0) {
    return certificate_fault::kOutsideConstraints;
  }
  if ((errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) return certificate_fault::kNotForServers;
  if ((errors & CERT_TRUST_HAS_WEAK_SIGNATURE) != 0) return certificate_fault::kWeak;
  // An unknown or distrusted root, a chain that reaches none, a false signature, an authority
  // that may not issue: none leads to a root to trust.
  return certificate_fault::kUntrusted;
}

// Used for nonzero policy errors only. The names serve the mismatch message alone, and a code not
// listed still refuses, with the system's own text.
std::string PolicyFault(DWORD error, const std::string& names) {
  switch (error) {
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return certificate_fault::OtherName(names);
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
      return certificate_fault::kNotForServers;
    case static_cast<DWORD>(CERT_E_INVALID_NAME):
      return certificate_fault::kOutsideConstraints;
    case static_cast<DWORD>(CRYPT_E_REVOKED):
      return "the certificate has been revoked";
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
    case static_cast<DWORD>(TRUST_E_BASIC_CONSTRAINTS):
    case static_cast<DWORD>(CERT_E_UNTRUSTEDTESTROOT):
      return certificate_fault::kUntrusted;
    default:
      return "the certificate was not accepted (" + SystemMessage(error) + ")";
  }
}

}  // namespace

CertificateDates JudgeServerChain(const DerChain& chain, const std::wstring& serverName,
                                  const std::string& names) {
  if (chain.empty()) throw ENtsRefused("the server sent no certificate");
  const Crypt32& crypt32 = TheCrypt32();
  Held held{crypt32};
  held.leaf = crypt32.createContext(kEncoding, chain.front().data(),
                                    static_cast<DWORD>(chain.front().size()));
  held.sent = crypt32.openStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (held.leaf == nullptr || held.sent == nullptr) {
    throw ENtsRefused("the server's certificate could not be read");
  }
  // The rest of what the server sent, in whatever order, for the engine to build the path from.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    crypt32.addToStore(held.sent, kEncoding, chain[i].data(), static_cast<DWORD>(chain[i].size()),
                       CERT_STORE_ADD_ALWAYS, nullptr);
  }
  LPSTR serverPurpose[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage = {1, serverPurpose};
  // Success means only that a chain was built, not that it is trusted; the verdict is in
  // TrustStatus, read next.
  if (!crypt32.getChain(nullptr, held.leaf, nullptr, held.sent, &para, 0, nullptr, &held.chain)) {
    throw ENtsRefused("the certificate could not be judged (" + SystemMessage(GetLastError()) +
                      ")");
  }

  if (const auto fault = TrustFault(held.chain->TrustStatus.dwErrorStatus))
    throw ENtsRefused(*fault);

  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // With a name, only the dates are ignored (0x2000); without one, the name check is dropped too
  // (0x3000) and the name pointer stays null.
  ssl.fdwChecks = kIgnoreDates | (serverName.empty() ? kIgnoreName : 0);
  ssl.pwszServerName = serverName.empty() ? nullptr : const_cast<wchar_t*>(serverName.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The return value tells whether the policy could be applied; what it found is in
  // status.dwError, so both must be tested.
  if (!crypt32.verifyPolicy(CERT_CHAIN_POLICY_SSL, held.chain, &policy, &status)) {
    throw ENtsRefused("the certificate could not be judged (" + SystemMessage(GetLastError()) +
                      ")");
  }
  if (status.dwError != 0) throw ENtsRefused(PolicyFault(status.dwError, names));

  // The widest span, narrowed by each certificate to what they all share: 100 to 500 and 200 to
  // 900 leave 200 to 500. Spans that do not overlap leave validFrom after validUntil.
  CertificateDates dates{std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()};
  const CERT_SIMPLE_CHAIN& path = *held.chain->rgpChain[0];
  // Runs over the path the engine built, not the list the server sent, so certificates that were
  // sent but not used affect neither strength nor dates.
  for (DWORD i = 0; i < path.cElement; ++i) {
    const CERT_INFO& info = *path.rgpElement[i]->pCertContext->pCertInfo;
    if (TooWeak(crypt32, info)) throw ENtsRefused(certificate_fault::kWeak);
    dates.validFrom = std::max(dates.validFrom, UnixSeconds(info.NotBefore));
    dates.validUntil = std::min(dates.validUntil, UnixSeconds(info.NotAfter));
  }
  return dates;
}
