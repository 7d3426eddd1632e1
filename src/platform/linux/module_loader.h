#pragma once

#include <string>

// Loads one of the program's modules (a library of its own that only some runs need) and calls
// its one entry, which gives its table: beside the program (a build tree), else where the
// install puts it, relative to the program (installedFromProgram: "../lib/chronavo"). Null, and
// why in English, where none loads. Each file is opened once and that open file is what is
// loaded, so that nothing put in its place after the checks is run (OpenModule).
const void* LoadModuleTable(const char* file, const char* entry, const char* installedFromProgram,
                            std::string& why);

// Opens the module at path for loading, or gives -1 and why where it may not be loaded. Since the
// program may hold the right to set the clock, a file that others than its owner may write is
// refused. Where the run is privileged (it holds more rights than its caller: the kernel's
// secure-execution flag, as file capabilities set it), the file must also be no link, belong to
// root or to programOwner (the program file's owner), and lie in folders each of which belongs
// to one of them and no one else may write, unless its sticky bit keeps them to their own
// entries (as /tmp's does).
int OpenModule(const std::string& path, bool privileged, unsigned programOwner, std::string& why);

// Loads the module open as fd (which it closes) and calls entry: its table, or null and why.
const void* LoadOpenModule(int fd, const std::string& path, const char* entry, std::string& why);
