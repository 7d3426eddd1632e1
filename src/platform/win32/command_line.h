#pragma once

#include <string>
#include <vector>

// The arguments after the program's path, from the command line as the system keeps it
// (GetCommandLineW), in UTF-8: a name in any script whole, whatever the ANSI code page holds.
std::vector<std::string> WindowsParams();
