#pragma once

#include <gnutls/gnutls.h>

// The system's authorities that a server's chain can name, and only those: each certificate the
// server sent names its issuer, and an authority counts where its subject is that name as its
// bytes stand (as GnuTLS's own path building compares names). They come from the bundle that
// GnuTLS's system trust reads (Debian's ca-certificates), whose other certificates are left
// unparsed: parsing all of them was a quarter of a run's CPU. Where the bundle cannot be read,
// the system's trust as GnuTLS finds it, whole. Added to credentials' trusted list.
void TrustAuthoritiesNamedBy(gnutls_certificate_credentials_t credentials,
                             const gnutls_datum_t* chain, unsigned count);
