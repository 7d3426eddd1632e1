#include "platform/linux/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/printable_text.h"
#include "platform/linux/english_error.h"

namespace {

// Paths reach the terminal: a folder's name may hold anything.
std::string Said(const std::filesystem::path& path) {
  return PrintableText(path.string());
}

bool OwnedByTrusted(const struct stat& status, unsigned programOwner) {
  return status.st_uid == 0 || status.st_uid == programOwner;
}

// Whether no one but root and programOwner can change what the folders from the root down to
// folder hold.
bool FoldersClosed(const std::filesystem::path& folder, unsigned programOwner, std::string& why) {
  std::filesystem::path at;
  for (const std::filesystem::path& part : folder) {
    at /= part;
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0) {
      why = Said(at) + ": " + EnglishErrorText(errno);
      return false;
    }
    if (!OwnedByTrusted(status, programOwner)) {
      why = Said(at) + " belongs to another user than root or the program's owner";
      return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
      why = Said(at) + " may be written by others than its owner";
      return false;
    }
  }
  return true;
}

}  // namespace

int OpenModule(const std::string& path, bool privileged, unsigned programOwner, std::string& why) {
  std::filesystem::path file(path);
  if (privileged) {
    // The folders as they are, without links, each checked from the root down.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), error);
    if (error) {
      why = Said(file.parent_path()) + ": " + error.message();
      return -1;
    }
    if (!FoldersClosed(folder, programOwner, why)) return -1;
    file = folder / file.filename();
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | (privileged ? O_NOFOLLOW : 0));
  if (fd < 0) {
    why = Said(file) + ": " +
          (errno == ELOOP ? std::string("a link, which a privileged run does not follow")
                          : EnglishErrorText(errno));
    return -1;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    why = Said(file) + " is no file";
  } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = Said(file) + " may be written by others than its owner";
  } else if (privileged && !OwnedByTrusted(status, programOwner)) {
    why = Said(file) + " belongs to another user than root or the program's owner";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

const void* LoadOpenModule(int fd, const std::string& path, const char* entry, std::string& why) {
  // The file that was checked, whatever its path names by now.
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  void* module = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (module == nullptr) {
    why = PrintableText(dlerror());
    return nullptr;
  }
  const auto table = reinterpret_cast<const void* (*)()>(dlsym(module, entry));
  if (table == nullptr) {
    why = PrintableText(path) + " has no " + entry;
    return nullptr;
  }
  return table();
}

const void* LoadModuleTable(const char* file, const char* entry, const char* installedFromProgram,
                            std::string& why) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  struct stat programStatus {};
  if (error || stat("/proc/self/exe", &programStatus) != 0) {
    why = "the program's own path is unknown: " + error.message();
    return nullptr;
  }
  // The kernel's word, as the dynamic loader takes it to ignore LD_PRELOAD and the like.
  const bool privileged = getauxval(AT_SECURE) != 0;
  const std::filesystem::path folder = program.parent_path();
  why = std::string("no ") + file + " beside " + Said(program) + " or in " +
        Said((folder / installedFromProgram).lexically_normal());
  for (const std::filesystem::path& at :
       {folder / file, (folder / installedFromProgram / file).lexically_normal()}) {
    std::string refused;
    const int fd = OpenModule(at.string(), privileged, programStatus.st_uid, refused);
    if (fd >= 0) return LoadOpenModule(fd, at.string(), entry, why);
    // A file that is there and refused says why; one that is not leaves the search's words.
    if (std::filesystem::exists(std::filesystem::symlink_status(at))) why = refused;
  }
  return nullptr;
}
