#pragma once
// Starting the shell's test binary the way a user's session would, but inside the e2e
// world: a clean profile (HOME and XDG folders of its own), the web engine sent through the
// forwarding proxy and trusting the test CA, external opening recorded, its output kept in
// the test's output folder.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/temp_dir.h"
#include "e2e/x11.h"

namespace corvane::e2e {

// Where the shell binary is and how its engine reaches the fixture server.
struct ShellSetup {
  std::filesystem::path binary;   // corvane-desktop-test
  std::string proxy_url;          // the forwarding proxy
  std::filesystem::path ca_file;  // the test CA
};

// A user's state folders. Outlives shells, so that a second launch sees what the first left.
class ShellProfile {
 public:
  ShellProfile();
  // A profile in an existing home folder, which stays when the profile goes (e.g. the
  // demo's home a user passed in); the runtime folder is still a temporary one.
  explicit ShellProfile(std::filesystem::path home);

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path config_home() const { return home_ / ".config"; }
  std::filesystem::path cache_home() const { return home_ / ".cache"; }
  std::filesystem::path data_home() const { return home_ / ".local/share"; }
  std::filesystem::path runtime_dir() const { return dir_.path() / "runtime"; }
  // The shell's configuration folder (first-run marker, window state).
  std::filesystem::path config_dir() const { return config_home() / "com.corvane.desktop"; }
  std::filesystem::path cache_dir() const { return cache_home() / "com.corvane.desktop"; }
  // Writes the first-run marker, so that the launch opens the start page "/".
  void mark_first_run_done() const;

 private:
  TempDir dir_;
  std::filesystem::path home_;
};

struct ShellOptions {
  std::optional<std::string> main_url;              // CORVANE_TEST_MAIN_URL
  bool no_main_window = false;                      // CORVANE_TEST_NO_MAIN_WINDOW=1
  std::optional<std::filesystem::path> launcher;    // CORVANE_TEST_LAUNCHER
  std::optional<std::filesystem::path> bundle_dir;  // CORVANE_TEST_BUNDLE_DIR
  std::map<std::string, std::string> env;           // anything else, e.g. WEX_UPDATE_FEED
  // The command line to start instead of the test binary, e.g. an installed copy's.
  std::vector<std::string> command;
};

class Shell {
 public:
  // Starts the shell; its stdout and stderr go to files in `output_dir`.
  Shell(const ShellSetup& setup, const ShellProfile& profile, const ShellOptions& options,
        const std::filesystem::path& output_dir);

  pid_t pid() const { return process_.pid(); }
  bool running() { return process_.running(); }
  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout) {
    return process_.wait_for_exit(timeout);
  }
  std::optional<ExitStatus> stop() { return process_.stop(); }

  std::string stdout_text() const;
  std::string stderr_text() const;

  // The main window ("Corvane" by default), once it is mapped.
  std::optional<WindowId> wait_for_window(const std::string& title, std::chrono::milliseconds timeout) const {
    return e2e::wait_for_window(process_.pid(), title, timeout);
  }
  std::vector<WindowId> windows() const { return visible_windows_of(process_.pid()); }

 private:
  Process process_;
  std::filesystem::path stdout_path_;
  std::filesystem::path stderr_path_;
};

}  // namespace corvane::e2e
