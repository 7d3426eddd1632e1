#pragma once

#include <string>

// Why a platform's TLS library refused the key exchange's certificate, in the words that both
// programs say.
namespace certificate_fault {

inline constexpr const char* kUntrusted = "the certificate is not from a trusted authority";
inline constexpr const char* kNotForServers =
    "the certificate is not for a TLS server (its key purpose)";
inline constexpr const char* kWeak =
    "the certificate's key or signature is too weak (an RSA key below 2048 bits, SHA-1)";
inline constexpr const char* kOutsideConstraints =
    "the certificate names what its authority may not vouch for (a name constraint)";

inline std::string OtherName(const std::string& names) {
  return "the certificate is for another name (" + names + ")";
}

}  // namespace certificate_fault
