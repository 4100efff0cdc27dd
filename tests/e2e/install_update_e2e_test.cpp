// A user's copy from download to update: the current package installed per user with its
// own install script, started through its desktop entry, finds the next release made by
// the release tool on the feed, downloads it, installs it on quit, and starts again as the
// next version, with the user's state left alone.

#include <gtest/gtest.h>

#include "desktop_entry_reader.h"
#include "e2e/environment.h"
#include "fixtures.h"
#include "services/updater/platform.h"

// Last: Xlib's macros (None, Bool, Status) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using updater::testing::read_text;
using updater::testing::ScratchDir;
using updater::testing::SigningKey;

const std::string kIdentifier = "com.corvane.desktop";

// The class part of a window's WM_CLASS, which docks match against StartupWMClass.
std::string wm_class_of(WindowId window) {
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  XClassHint hint{};
  std::string value;
  if (XGetClassHint(display, window, &hint) != 0) {
    value = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  XCloseDisplay(display);
  return value;
}

// Runs a step of the user's (install script, release tool); fails the test with its output.
void run_step(const std::vector<std::string>& argv) {
  const CommandResult result = run_command(argv, std::chrono::seconds(60));
  ASSERT_TRUE(result.status.success()) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ":\n"
                                       << result.out;
}

bool stderr_has(Shell& shell, const std::string& line, std::chrono::milliseconds timeout) {
  return poll_until([&] { return shell.stderr_text().find(line + "\n") != std::string::npos; }, timeout);
}

class InstallUpdateE2ETest : public ShellTest {};

TEST_F(InstallUpdateE2ETest, InstalledCopyUpdatesItselfToTheNextRelease) {
  ScratchDir scratch;
  SigningKey key(scratch.path() / "keys");
  const std::string current = CORVANE_E2E_CURRENT_VERSION;
  const std::string next = CORVANE_E2E_NEXT_VERSION;

  // Download and install the current version, as a user does.
  const fs::path download = scratch.path() / "download";
  fs::create_directories(download);
  run_step({"tar", "xzf", CORVANE_E2E_CURRENT_PACKAGE, "-C", download.string()});
  const std::string home = "HOME=" + profile().home().string();
  const std::string data_home = "XDG_DATA_HOME=" + profile().data_home().string();
  run_step({"env", home, data_home, "sh", (download / "Corvane/install.sh").string()});
  const fs::path installed = profile().data_home() / "corvane-desktop" / "Corvane";
  const fs::path entry = profile().data_home() / "applications" / (kIdentifier + ".desktop");

  // Release the next version; its package and feed are served from the local server.
  const fs::path dist = scratch.path() / "dist";
  const std::string origin = "https://127.0.0.1:" + std::to_string(server().https_port());
  run_step({CORVANE_E2E_RELEASE_TOOL, "--version", next, "--secret-key", key.secret_key_file().string(),
            "--public-key", key.public_key_file().string(), "--output", dist.string(), "--linux-bundle",
            CORVANE_E2E_NEXT_BUNDLE, "--base-url", origin + "/corvane-desktop/", "--notes", "Next release"});
  const std::string feed = read_text(dist / "latest.json");
  const std::string package_name = "corvane-desktop-" + next + "-linux-x86_64.tar.gz";
  const std::string package = read_text(dist / package_name);
  server().on("*", "/corvane-desktop/latest.json", [feed](const httplib::Request&, httplib::Response& res) {
    res.set_content(feed, "application/json");
  });
  server().on("*", "/corvane-desktop/" + package_name,
              [package](const httplib::Request&, httplib::Response& res) {
                res.set_content(package, "application/octet-stream");
              });

  // Start the installed copy as the desktop does, through its entry's Exec line.
  profile().mark_first_run_done();
  const std::string first_run_marker = read_text(profile().config_dir() / ".first-run-done");
  auto command = testing::desktop_entry_command(entry);
  ASSERT_TRUE(command) << command.error().message;
  ShellOptions options = default_options();
  options.command = *command;
  // The running version shows in the feed request: {{current_version}} is filled in.
  options.env["WEX_UPDATE_FEED"] = origin + "/corvane-desktop/latest.json?current={{current_version}}";
  options.env["CORVANE_TEST_UPDATER_PUBKEY"] = key.pubkey();
  const auto window = start_shell_with_window(options);
  ASSERT_TRUE(window);
  EXPECT_EQ(wm_class_of(*window), testing::desktop_entry_value(entry, "StartupWMClass").value_or("(none)"));
  const auto first_check = server().wait_for_request(
      [](const RecordedRequest& r) { return r.path == "/corvane-desktop/latest.json"; }, kStartTimeout);
  ASSERT_TRUE(first_check);
  EXPECT_EQ(first_check->query, "current=" + current);
  ASSERT_TRUE(
      stderr_has(last_shell(), "wex-update: " + next + " downloaded, installs on quit", kStartTimeout))
      << last_shell().stderr_text();

  request_close(*window);
  const auto status = last_shell().wait_for_exit(kStepTimeout);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(stderr_has(last_shell(), "wex-update: " + next + " installed", kStepTimeout))
      << last_shell().stderr_text();
  EXPECT_EQ(read_text(installed / updater::kLinuxBundleMarker), next + "\n");
  EXPECT_EQ(read_text(installed / "corvane-desktop"),
            read_text(fs::path(CORVANE_E2E_NEXT_BUNDLE) / "corvane-desktop"));
  // Nothing of the swap is left beside the bundle.
  std::vector<fs::path> in_install_folder(fs::directory_iterator(installed.parent_path()),
                                          fs::directory_iterator{});
  EXPECT_EQ(in_install_folder, std::vector<fs::path>{installed});

  // Started again the same way, it is the next version and finds nothing newer.
  const size_t since = server().requests().size();
  const auto second = start_shell_with_window(options);
  ASSERT_TRUE(second);
  const auto second_check = server().wait_for_request(
      [](const RecordedRequest& r) { return r.path == "/corvane-desktop/latest.json"; }, kStartTimeout,
      since);
  ASSERT_TRUE(second_check);
  EXPECT_EQ(second_check->query, "current=" + next);
  EXPECT_EQ(read_text(profile().config_dir() / ".first-run-done"), first_run_marker);
  EXPECT_TRUE(fs::is_directory(profile().data_home() / kIdentifier));
}

}  // namespace
}  // namespace corvane::e2e
