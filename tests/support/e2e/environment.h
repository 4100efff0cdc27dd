#pragma once
// What one e2e test binary shares between its tests: the display, the test certificates,
// the fixture server and the forwarding proxy. Set up once before the first test, torn
// down after the last (a GoogleTest environment); e2e_main.cpp registers it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "e2e/certificates.h"
#include "e2e/display.h"
#include "e2e/fixture_server.h"
#include "e2e/forwarding_proxy.h"
#include "e2e/launcher_recorder.h"
#include "e2e/shell.h"
#include "e2e/temp_dir.h"

namespace corvane::e2e {

// The hosted app's host, and the user agent every page and request must show (pinned here
// as text, not taken from the shell's configuration, so that a change there is caught).
inline constexpr const char* kAppHost = "app.corvane.com";
inline constexpr const char* kSafariUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.5 "
    "Safari/605.1.15";

class Environment : public ::testing::Environment {
 public:
  // `fixtures_root`: tests/fixtures/web; `output_root`: where each test's screenshots and
  // shell output go (<output_root>/<Suite>.<Test>/).
  Environment(std::filesystem::path shell_binary, std::filesystem::path fixtures_root,
              std::filesystem::path output_root);
  ~Environment() override;

  // The one instance, for tests.
  static Environment& get();

  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& shell_binary() const { return shell_binary_; }
  const TestCertificates& certificates() const { return certificates_; }
  FixtureServer& server() const { return *server_; }
  ForwardingProxy& proxy() const { return *proxy_; }
  const Display& display() const { return *display_; }
  ShellSetup shell_setup() const { return {shell_binary_, proxy_->url(), certificates_.ca_cert}; }
  // The output folder of the test running now (created on first use).
  std::filesystem::path test_output_dir() const;

 private:
  std::filesystem::path shell_binary_;
  std::filesystem::path fixtures_root_;
  std::filesystem::path output_root_;
  std::unique_ptr<TempDir> run_dir_;
  TestCertificates certificates_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<FixtureServer> server_;
  std::unique_ptr<ForwardingProxy> proxy_;
};

// Base of e2e tests: a fresh profile and launcher recorder per test, a fixture server with
// no handlers and no records left from the test before, and shells that are stopped (and
// whose output is kept) when the test ends.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest();
  ~ShellTest() override;
  // Skips the test in a build without the shell's test binary.
  void SetUp() override;

  static Environment& env() { return Environment::get(); }
  static FixtureServer& server() { return Environment::get().server(); }
  const ShellProfile& profile() const { return *profile_; }
  const LauncherRecorder& launcher() const { return launcher_; }

  // Options every test starts from: the launcher recorder in place.
  ShellOptions default_options() const;
  // Starts a shell on this test's profile; it stays owned by the test.
  Shell& start_shell(const ShellOptions& options);
  Shell& start_shell() { return start_shell(default_options()); }
  // Starts a shell and waits for its main window titled "Corvane"; fails the test (and
  // returns nullopt) when none appears.
  std::optional<WindowId> start_shell_with_window(const ShellOptions& options);
  // The shell started last.
  Shell& last_shell() { return *shells_.back(); }
  // A fresh profile, as on another user's first launch.
  void reset_profile();

  static constexpr std::chrono::milliseconds kStartTimeout{30000};
  static constexpr std::chrono::milliseconds kStepTimeout{15000};

 private:
  std::unique_ptr<ShellProfile> profile_;
  TempDir scratch_;
  LauncherRecorder launcher_;
  std::vector<std::unique_ptr<Shell>> shells_;
};

}  // namespace corvane::e2e
