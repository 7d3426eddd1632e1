#pragma once

#include <cstdint>
#include <optional>
#include <string>

// When the server's certificate chain is valid, which its TLS library leaves for a time that can
// be believed once it has judged everything else: from the latest start to the earliest end of
// the certificates from the server's to the authority's, in seconds since 1970-01-01 00:00 UTC.
struct CertificateDates {
  std::int64_t validFrom = 0;
  std::int64_t validUntil = 0;
};

// The dates are judged at the server's time, which comes over the authenticated exchange, not at
// the local clock, which a setter runs to distrust: a clock days, months or decades off is still
// set. That time must lie after the program was built, and so must the chain's end: a certificate
// that expired before the build never counts, however old the time a server claims. Where the
// system says its clock is synchronised, the dates must hold at it too. All moments in seconds
// since 1970 UTC. Why they do not hold, in the program's words ("the certificate expired on
// 2021-03-01, before this program was built"); nothing where they hold.
std::optional<std::string> CertificateDatesFault(const CertificateDates& chain,
                                                 std::int64_t serverTime, std::int64_t buildDate,
                                                 std::optional<std::int64_t> synchronisedClock);
