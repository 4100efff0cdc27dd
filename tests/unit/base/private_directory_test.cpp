// Private state folders: created 0700, an existing tree tightened, nothing outside it
// touched; and the process's file-creation mask, private for the shell, the user's own for
// the programs it starts.

#include "base/private_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file_mask.h"

namespace corvane {
namespace {
namespace fs = std::filesystem;

// Gives each test its own root folder under a known mask, and restores the process's mask
// afterwards, because a umask is shared by the whole process.
class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mask_ = ::umask(022);
    char tmpl[] = "/tmp/corvane-private-XXXXXX";
    // mkdtemp creates the folder as 0700. Opening it to 0755 lets a test notice if the existing
    // parent gets tightened.
    root_ = ::mkdtemp(tmpl);
    ::chmod(root_.c_str(), 0755);
  }
  void TearDown() override {
    ::umask(saved_mask_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Makes a folder or file with exactly `mode`.
  fs::path make(const fs::path& relative, mode_t mode, bool folder) const {
    // The mode is set by chmod after creation, since the umask would take bits from a mode given
    // at creation. A file's parent folder must exist already; missing parents of a folder are made
    // along with it.
    const fs::path path = root_ / relative;
    if (folder) {
      fs::create_directories(path);
    } else {
      std::ofstream(path) << "x";
    }
    ::chmod(path.c_str(), mode);
    return path;
  }

  fs::path root_;
  mode_t saved_mask_ = 022;
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  // lstat looks at a link itself and not at its target. On failure the result is 07777, which none
  // of the tests expects.
  if (::lstat(path.c_str(), &info) != 0) return 07777;
  // The mask keeps the setuid, setgid and sticky bits, so a leftover setgid bit would show.
  return info.st_mode & 07777;
}

TEST_F(PrivateDirectory, CreatesEveryMissingFolderOwnerOnlyAndLeavesTheExistingParent) {
  const fs::path app = root_ / "share" / "deeper" / "com.corvane.desktop";
  ASSERT_TRUE(make_private_directory(app));
  EXPECT_EQ(mode_of(root_), 0755u);
  for (const auto& folder : {root_ / "share", root_ / "share" / "deeper", app}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  ASSERT_TRUE(make_private_directory(app)) << "a second call on a private folder";
}

TEST_F(PrivateDirectory, TightensAnOlderInstallThroughout) {
  const fs::path app = make("app", 0755, true);
  struct Entry {
    const char* path;
    mode_t before;
    bool folder;
    mode_t after;
  };
  // The expected mode is the owner's part of the old one: 0664 gives 0600, 02775 gives 0700, and
  // 0500 stays 0500 because no owner bit is added. Folders come before the files inside them, as
  // make needs.
  const Entry entries[] = {
      {"app/WebKitCache", 0755, true, 0700},
      {"app/WebKitCache/Version 16/Records", 0777, true, 0700},
      {"app/WebKitCache/Version 16/Records/blob", 0664, false, 0600},
      {"app/cookies.sqlite", 0644, false, 0600},
      {"app/localstorage", 02775, true, 0700},
      {"app/helper", 0755, false, 0700},
      {"app/.first-run-done", 0600, false, 0600},
      {"app/locked", 0500, true, 0500},
  };
  for (const auto& e : entries) make(e.path, e.before, e.folder);

  ASSERT_TRUE(make_private_directory(app));
  EXPECT_EQ(mode_of(app), 0700u);
  for (const auto& e : entries) EXPECT_EQ(mode_of(root_ / e.path), e.after) << e.path;
}

TEST_F(PrivateDirectory, NeverChangesAnythingOutsideThroughALink) {
  const fs::path outside = make("outside", 0755, true);
  const fs::path outside_file = make("outside/file", 0644, false);
  const fs::path app = make("app", 0755, true);
  fs::create_directory_symlink(outside, app / "linked-folder");
  fs::create_symlink(outside_file, app / "linked-file");
  // A hard link shares its inode with outside/file, so changing the mode of app/second-name would
  // change outside/file too, without any symbolic link to notice.
  ASSERT_EQ(::link(outside_file.c_str(), (app / "second-name").c_str()), 0);

  ASSERT_TRUE(make_private_directory(app));
  EXPECT_EQ(mode_of(app), 0700u);
  EXPECT_EQ(mode_of(outside), 0755u);
  EXPECT_EQ(mode_of(outside_file), 0644u);

  // The app's folder itself replaced by a link: refused, the target untouched.
  const fs::path linked_app = root_ / "linked-app";
  fs::create_directory_symlink(outside, linked_app);
  const auto refused = make_private_directory(linked_app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().message,
      linked_app.string() + " is a symbolic link; its modes and what it points to are left as they are");
  EXPECT_EQ(mode_of(outside), 0755u);
}

TEST_F(PrivateDirectory, FilesArePrivateAndTheUsersMaskIsKept) {
  // Changes the mask of the whole process; TearDown puts it back. Under 077 a file opened with
  // 0666 ends up as 0600.
  make_created_files_private();
  EXPECT_EQ(current_file_mask(), 077u);
  const fs::path shell_file = root_ / "made-by-the-shell";
  ::close(::open(shell_file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
  EXPECT_EQ(mode_of(shell_file), 0600u);
  // 022 is the mask that SetUp put in force before the private one.
  EXPECT_EQ(user_file_mask(), 022u);
  // Asking for the user's mask must not bring it back into force.
  EXPECT_EQ(current_file_mask(), 077u);
}

}  // namespace
}  // namespace corvane
