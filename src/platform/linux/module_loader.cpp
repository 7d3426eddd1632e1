#include "platform/linux/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/printable_text.h"
#include "platform/linux/english_error.h"

namespace {

// Paths reach the terminal: a folder's name may hold anything.
std::string Said(const std::string& path) {
  return PrintableText(path);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// folder/relative, with each "../" that relative begins with taken off folder.
std::string Joined(std::string folder, std::string_view relative) {
  while (relative.starts_with("../")) {
    folder = FolderOf(folder);
    relative.remove_prefix(3);
  }
  return (folder == "/" ? "" : folder) + "/" + std::string(relative);
}

// The path with every link and "." and ".." resolved; nothing, and why, where it cannot be.
std::optional<std::string> RealPath(const std::string& path, std::string& why) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    why = Said(path) + ": " + EnglishErrorText(errno);
    return std::nullopt;
  }
  std::string resolved = real;
  std::free(real);
  return resolved;
}

bool OwnedByTrusted(const struct stat& status, unsigned programOwner) {
  return status.st_uid == 0 || status.st_uid == programOwner;
}

// Whether no one but root and programOwner can change what the folders from the root down to
// folder (a real path) hold.
bool FoldersClosed(const std::string& folder, unsigned programOwner, std::string& why) {
  const auto closed = [&](const std::string& at) {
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
    return true;
  };
  if (!closed("/")) return false;
  for (std::size_t slash = folder.find('/', 1); folder.size() > 1;
       slash = folder.find('/', slash + 1)) {
    if (!closed(folder.substr(0, slash))) return false;
    if (slash == std::string::npos) break;
  }
  return true;
}

}  // namespace

int OpenModule(const std::string& path, bool privileged, unsigned programOwner, std::string& why) {
  std::string file = path;
  if (privileged) {
    // The folders as they are, without links, each checked from the root down.
    const std::optional<std::string> folder = RealPath(FolderOf(path), why);
    if (!folder || !FoldersClosed(*folder, programOwner, why)) return -1;
    file = Joined(*folder, path.substr(path.rfind('/') + 1));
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
  const std::optional<std::string> program = RealPath("/proc/self/exe", why);
  struct stat programStatus {};
  if (!program || stat(program->c_str(), &programStatus) != 0) {
    why = "the program's own path could not be read: " + why;
    return nullptr;
  }
  // The kernel's word, as the dynamic loader takes it to ignore LD_PRELOAD and the like.
  const bool privileged = getauxval(AT_SECURE) != 0;
  const std::string folder = FolderOf(*program);
  const std::string installed = Joined(folder, installedFromProgram);
  why = std::string("no ") + file + " beside " + Said(*program) + " or in " + Said(installed);
  for (const std::string& at : {Joined(folder, file), Joined(installed, file)}) {
    std::string refused;
    const int fd = OpenModule(at, privileged, programStatus.st_uid, refused);
    if (fd >= 0) return LoadOpenModule(fd, at, entry, why);
    // A file that is there and refused says why; one that is not leaves the search's words.
    struct stat there {};
    if (lstat(at.c_str(), &there) == 0) why = refused;
  }
  return nullptr;
}
