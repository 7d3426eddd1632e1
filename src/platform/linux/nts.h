#pragma once

#include "nts/key_exchange.h"

// NTS on Linux: GnuTLS, in its module (chronavo-nts.so), loaded at the first call. Raises
// EIdException where the module does not load.
NtsSystem LinuxNts();
