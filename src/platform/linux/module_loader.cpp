#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/printable_text.h"
#include "platform/linux/module_loader.h"

namespace {

// Whether path is a file that only its owner may change (and so no other user put code there).
bool OwnersOnly(const std::filesystem::path& path, std::string& why) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = PrintableText(path.string()) + " may be written by others than its owner";
    return false;
  }
  return true;
}

}  // namespace

const void* LoadModuleTable(const char* file, const char* entry, const char* installedFromProgram,
                            std::string& why) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    why = "the program's own path is unknown: " + error.message();
    return nullptr;
  }
  const std::filesystem::path folder = program.parent_path();
  // Paths reach the terminal: a folder's name may hold anything.
  why = std::string("no ") + file + " beside " + PrintableText(program.string()) + " or in " +
        PrintableText((folder / installedFromProgram).lexically_normal().string());
  for (const std::filesystem::path& at :
       {folder / file, (folder / installedFromProgram / file).lexically_normal()}) {
    if (!OwnersOnly(at, why)) continue;
    void* module = dlopen(at.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      why = PrintableText(dlerror());
      return nullptr;
    }
    const auto table = reinterpret_cast<const void* (*)()>(dlsym(module, entry));
    if (table == nullptr) {
      why = PrintableText(at.string()) + " has no " + entry;
      return nullptr;
    }
    return table();
  }
  return nullptr;
}
