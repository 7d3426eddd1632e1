#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/backend.h"

// The Linux window system as a module of its own (chronavo-window.so), which the program loads
// only for a window run: a run from the command line, the service's or a query, never loads Qt.
// The module is the program's own build, with the same compiler, so C++ values pass between them
// as they stand, although each has a C++ runtime of its own: the program its static copy, hidden,
// the module the system's, which Qt needs. Both runtimes keep the library's one ABI, and both
// allocate through the C library's malloc, so a string or a backend made on one side may be
// freed on the other. Nothing else is shared: no exception, no type's identity crosses.
struct QtWindowModule {
  // As no_display.h and qt_backend.h say.
  std::optional<std::string> (*whyNoDisplay)();
  std::FILE* (*noDisplayReasonStream)();
  std::unique_ptr<FormBackend> (*makeBackend)(
      int& argc, char** argv, const std::function<void(const std::string& reason)>& noDisplay);
  // As window_run_end.h says: never returns.
  void (*endWindowRun)(int status);
};

// The module's file, and the one name it exports: a function that gives its table
// (platform/linux/module_loader.h loads it).
inline constexpr const char* kQtWindowModuleFile = "chronavo-window.so";
inline constexpr const char* kQtWindowModuleEntry = "chronavo_window_module";
extern "C" const QtWindowModule* chronavo_window_module();
