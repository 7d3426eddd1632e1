#pragma once

#include <string>
#include <vector>

#include "app/version.h"

// What a start asks for. No host name begins with "-", so "--help" and "--version" cannot be
// mistaken for one; anything else is the host.
enum class StartAction { kRun, kHelp, kVersion };

StartAction StartActionOf(const std::vector<std::string>& params);

inline constexpr const char* kVersionText = "chronavo " CHRONAVO_VERSION "\n";
// What --help prints.
std::string UsageText();
