#pragma once

#include <string>
#include <vector>

// The arguments after the program's path, from GetCommandLineA.
std::vector<std::string> WindowsParams();
