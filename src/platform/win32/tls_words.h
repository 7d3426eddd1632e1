#pragma once

#include <string>

// Mbed TLS's codes in words, as GnuTLS gives them on Linux: no number reaches a user.

// A TLS alert's description (RFC 8446, section 6): "handshake failure".
std::string TlsAlertName(unsigned alert);
// What a failure of the library's own means: "a message of the server's was malformed".
std::string MbedtlsFault(int code);
