#pragma once

#include <string>

// Loads one of the program's modules (a library of its own that only some runs need) and calls
// its one entry, which gives its table: beside the program (a build tree), else where the
// install puts it, relative to the program (installedFromProgram: "../lib/chronavo"). A file that
// others than its owner may write is not loaded, since the program may hold the right to set the
// clock. Null, and why in English, where none loads.
const void* LoadModuleTable(const char* file, const char* entry, const char* installedFromProgram,
                            std::string& why);
