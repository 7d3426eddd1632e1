#pragma once

#include <string>

// A system message text as the error report shows it: trailing blanks, control characters and
// full stops removed.
std::string TrimSystemMessage(std::string text);
