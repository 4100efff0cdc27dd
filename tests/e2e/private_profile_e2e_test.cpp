// The user's state folders with the real engine: what a page stores (a persistent cookie,
// local storage) and everything else under the shell's configuration, cache and data
// folders is readable by the user alone, and an older install's open folders are made
// private at the next start without touching anything they link to.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifier = "com.corvane.desktop";

class PrivateProfileE2ETest : public ShellTest {
 protected:
  std::vector<fs::path> app_folders() const {
    return {profile().config_dir(), profile().cache_dir(), profile().data_home() / kIdentifier};
  }

  // Every folder and file under the app folders (the folders included) that group or
  // others may read, write or enter, with its mode; empty when all is private.
  std::string shared_entries() const {
    std::ostringstream out;
    auto check = [&](const fs::path& path) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
      if ((info.st_mode & 077) != 0)
        out << std::oct << (info.st_mode & 07777) << " " << path.string() << "\n";
    };
    for (const auto& folder : app_folders()) {
      check(folder);
      std::error_code ec;
      for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        check(it->path());
    }
    return out.str();
  }

  // Whether some file under `folder` has `part` in its path.
  static bool has_file_named(const fs::path& folder, const std::string& part) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file() && it->path().string().find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Starts the shell on the page that stores a cookie and local storage, waits until it
  // has, and closes the window so that the engine writes everything out.
  void store_and_quit() {
    ShellOptions options = default_options();
    options.main_url = "https://app.corvane.com/remember";
    const auto window = start_shell_with_window(options);
    ASSERT_TRUE(window);
    const auto stored = server().wait_for_report(
        [](const Report& r) { return r.body.value("kind", "") == "stored"; }, kStartTimeout);
    ASSERT_TRUE(stored) << "the page did not store its data";
    EXPECT_EQ(stored->body.value("draft", ""), "an unsent invoice");
    request_close(*window);
    const auto status = last_shell().wait_for_exit(kStepTimeout);
    ASSERT_TRUE(status && status->success()) << last_shell().stderr_text();
  }
};

TEST_F(PrivateProfileE2ETest, WhatAPageStoresIsReadableByTheUserAlone) {
  profile().mark_first_run_done();
  store_and_quit();
  const fs::path data = profile().data_home() / kIdentifier;
  ASSERT_TRUE(fs::exists(data / "cookies.sqlite")) << "the engine kept no cookie database";
  ASSERT_TRUE(has_file_named(data, "localstorage")) << "the engine kept no local storage";
  EXPECT_EQ(shared_entries(), "");
}

TEST_F(PrivateProfileE2ETest, AStartOverAnOlderOpenInstallMakesItPrivateAndLeavesLinkedFoldersAlone) {
  profile().mark_first_run_done();
  store_and_quit();
  // As an older version left them: folders 0755, files 0644, and a link to a folder of
  // the user's that the shell has no business changing.
  const fs::path outside = profile().home() / "Documents";
  fs::create_directories(outside);
  std::ofstream(outside / "notes.txt") << "mine";
  fs::create_directory_symlink(outside, profile().data_home() / kIdentifier / "documents");
  for (const auto& folder : app_folders()) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_symlink()) continue;
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }
  }
  ::chmod(outside.c_str(), 0755);
  ::chmod((outside / "notes.txt").c_str(), 0644);
  ASSERT_NE(shared_entries(), "");

  const size_t since = server().report_count();
  ASSERT_TRUE(start_shell_with_window(default_options()));
  ASSERT_TRUE(server().wait_for_report([](const Report& r) { return r.body.value("kind", "") == "load"; },
                                       kStartTimeout, since));
  EXPECT_EQ(shared_entries(), "");
  for (const auto& folder : app_folders()) EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(outside / "notes.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0644));
}

}  // namespace
}  // namespace corvane::e2e
