// The module loader as a privileged run (one that holds the right to set the clock) uses it: only
// what root or the program's owner wrote, in folders no one else can change, opened once, so
// that what is loaded is what was checked. In the sandbox, whose users 1-65535 own what the
// tests give them.

#include "platform/linux/module_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRoot = 0;
constexpr unsigned kOther = 1000;

class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat top {};
    if (stat("/", &top) != 0 || top.st_uid != kRoot || chown(folder.c_str(), kOther, kOther) != 0 ||
        chown(folder.c_str(), kRoot, kRoot) != 0) {
      GTEST_SKIP() << "the sandbox has no second user, or its root owns not \"/\"";
    }
  }
  void TearDown() override { fs::remove_all(folder); }

  // A copy of the first (or second) build of the module at path, of the given mode and owner.
  static void Put(const fs::path& path, const char* build, fs::perms mode, unsigned owner = kRoot) {
    fs::create_directories(path.parent_path());
    fs::copy_file(build, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, mode);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  }
  // What loading path gave: the build's marker, or "refused: why".
  static std::string Load(const fs::path& path, bool privileged) {
    std::string why;
    const int fd = OpenModule(path, privileged, kRoot, why);
    if (fd < 0) return "refused: " + why;
    const void* table = LoadOpenModule(fd, path, "chronavo_test_module", why);
    return table != nullptr ? static_cast<const char*>(table) : "not loaded: " + why;
  }

  const fs::path folder = [] {
    char name[] = "/tmp/modules.XXXXXX";
    return fs::path(mkdtemp(name));
  }();
};

TEST_F(ModuleLoaderTest, APrivilegedRunLoadsOnlyWhatNoOtherCouldHaveWritten) {
  constexpr auto kOwners = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  constexpr auto kFile = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  const std::string module = (folder / "in/m.so").string();
  struct {
    const char* name;
    fs::perms fileMode;
    unsigned fileOwner;
    fs::perms folderMode;
    unsigned folderOwner;
    const char* privileged;  // what a privileged run gets; the rest of the text after "refused: "
    const char* plain;       // what a run without rights gets
  } const cases[] = {
      {"root's, in root's folder", kFile, kRoot, kOwners, kRoot, "first", "first"},
      {"others may write the file", kFile | fs::perms::others_write, kRoot, kOwners, kRoot,
       "may be written by others than its owner", "may be written by others than its owner"},
      {"its group may write the file", kFile | fs::perms::group_write, kRoot, kOwners, kRoot,
       "may be written by others than its owner", "may be written by others than its owner"},
      {"another user's file", kFile, kOther, kOwners, kRoot,
       "belongs to another user than root or the program's owner", "first"},
      {"a folder anyone may write", kFile, kRoot, fs::perms::all, kRoot,
       "may be written by others than its owner", "first"},
      {"a folder anyone may write, with its sticky bit", kFile, kRoot,
       fs::perms::all | fs::perms::sticky_bit, kRoot, "first", "first"},
      {"another user's folder", kFile, kRoot, kOwners, kOther,
       "belongs to another user than root or the program's owner", "first"},
  };
  for (const auto& c : cases) {
    Put(module, CHRONAVO_FIRST_MODULE, c.fileMode, c.fileOwner);
    fs::permissions(folder / "in", c.folderMode);
    ASSERT_EQ(chown((folder / "in").c_str(), c.folderOwner, c.folderOwner), 0);
    for (const bool privileged : {true, false}) {
      const std::string expected = privileged ? c.privileged : c.plain;
      const std::string loaded = Load(module, privileged);
      if (expected == "first") {
        EXPECT_EQ(loaded, "first") << c.name << (privileged ? ", privileged" : "");
      } else {
        EXPECT_TRUE(loaded.starts_with("refused: ") && loaded.ends_with(expected))
            << c.name << (privileged ? ", privileged" : "") << ": " << loaded;
      }
    }
    fs::remove_all(folder / "in");
  }
}

// A link is not followed where the run is privileged (whoever could make it could point it
// anywhere); without rights it is, as before.
TEST_F(ModuleLoaderTest, APrivilegedRunFollowsNoLink) {
  Put(folder / "real.so", CHRONAVO_FIRST_MODULE, fs::perms::owner_all);
  fs::create_symlink(folder / "real.so", folder / "m.so");
  EXPECT_EQ(Load(folder / "m.so", true), "refused: " + (folder / "m.so").string() +
                                             ": a link, which a privileged run does not follow");
  EXPECT_EQ(Load(folder / "m.so", false), "first");
}

// What is loaded is the file that was checked, whatever its path names by the time of the load.
TEST_F(ModuleLoaderTest, ASwapBetweenCheckAndLoadLoadsWhatWasChecked) {
  const fs::path module = folder / "m.so";
  Put(module, CHRONAVO_FIRST_MODULE, fs::perms::owner_all);
  std::string why;
  const int fd = OpenModule(module, true, kRoot, why);
  ASSERT_GE(fd, 0) << why;
  Put(folder / "other.so", CHRONAVO_SECOND_MODULE, fs::perms::owner_all | fs::perms::others_all);
  fs::rename(folder / "other.so", module);
  const void* table = LoadOpenModule(fd, module, "chronavo_test_module", why);
  ASSERT_NE(table, nullptr) << why;
  EXPECT_STREQ(static_cast<const char*>(table), "first");
}

}  // namespace
