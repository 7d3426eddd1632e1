#pragma once

#include "nts/key_exchange.h"

// NTS on Windows: Mbed TLS, built into the program, trusting the authorities of the system's root
// store, which the first call reads (under Wine its first read takes about 200 ms: before the
// connect, not inside the handshake's limit). Raises EIdException where the store cannot be read.
NtsSystem WindowsNts();
