#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nts/certificate_dates.h"

// The certificates a TLS server sent, as DER, its own first.
using DerChain = std::vector<std::span<const std::uint8_t>>;

// Judges a TLS server's chain as Windows judges it for its own TLS clients: the system's chain
// engine builds the path to a root it trusts (the roots of the machine and the user, the
// enterprise's, those that Windows' automatic update fetches, never one in the Disallowed store),
// with the server's purpose asked for; what it finds wrong with the path refuses it, and so does
// the SSL policy, which checks serverName (its ASCII form, where wildcards and name constraints
// hold as Windows holds them). The dates are left out. An empty serverName is an address, which
// the caller checks against the certificate's address entries (Wine's policy matches none). A key
// below 2048 bits of RSA anywhere on the path is refused too, as the Linux program's GnuTLS
// refuses it. crypt32.dll is loaded at the first call. The path's dates; raises ENtsRefused with
// the reason (names: what the certificate is for, for "another name").
CertificateDates JudgeServerChain(const DerChain& chain, const std::wstring& serverName,
                                  const std::string& names);
