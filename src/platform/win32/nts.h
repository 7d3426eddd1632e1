#pragma once

#include "nts/key_exchange.h"

// NTS on Windows: Mbed TLS, built into the program, for the TLS; Windows' own chain engine for the
// certificate.
NtsSystem WindowsNts();
