#pragma once

#include <string>
#include <vector>

#include "app/version.h"

// What a start asks for. No host name begins with "-", so "--help" and "--version" cannot be
// mistaken for one; anything else is the host.
enum class StartAction { kRun, kHelp, kVersion };

StartAction StartActionOf(const std::vector<std::string>& params);

inline constexpr const char* kVersionText = "chronavo " CHRONAVO_VERSION "\n";
inline constexpr const char* kUsageText =
    "Usage: chronavo [TIMESERVER]\n"
    "Sets the clock from TIMESERVER (a host name or dotted IPv4 address; default time.nist.gov)\n"
    "with the Time protocol (RFC 868, TCP port 37) and shows the old time, the offset and the\n"
    "new time for a few seconds. Setting the clock needs the right to change the system time.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";
