// Self-update end to end: the test build's update thread finds 1.0.4 on a local feed
// (WEX_UPDATE_FEED), downloads and verifies it, the hosted page's status call answers
// ready, and quitting installs it over the bundle directory.

#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/environment.h"
#include "fixtures.h"
#include "services/updater/platform.h"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using updater::testing::ScratchDir;
using updater::testing::SigningKey;

// Both the installed bundle and the update package are built with this, so the two trees differ
// only in the text of bin/version. Reading that one file back tells which version is on disk.
void make_bundle(const fs::path& dir, const std::string& version) {
  fs::create_directories(dir / "bin");
  updater::testing::write_text(dir / updater::kLinuxBundleMarker, "");
  updater::testing::write_text(dir / "bin" / "version", version);
}

class UpdateE2ETest : public ShellTest {};

TEST_F(UpdateE2ETest, DownloadsAtStartAnswersReadyAndInstallsOnQuit) {
  ScratchDir scratch;
  SigningKey key(scratch.path() / "keys");
  const fs::path bundle = scratch.path() / "Corvane";
  make_bundle(bundle, "1.0.3");

  // The archive is kept in memory, so the signature and the download handler work on the same
  // bytes after the source directory's scope has ended.
  std::string package;
  {
    ScratchDir source;
    make_bundle(source.path(), "1.0.4");
    package = updater::testing::tar_directory(source.path(), "Corvane");
  }
  // The port is known only at run time, so the manifest and the feed address are built from it
  // here.
  const std::string origin = "https://127.0.0.1:" + std::to_string(server().https_port());
  const nlohmann::json manifest = {
      {"version", "1.0.4"},
      {"pub_date", "2026-12-10T09:00:00Z"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", origin + "/corvane-desktop/corvane-1.0.4.tar.gz"},
          {"signature", key.sign(package, "timestamp:1765357200\tversion:1.0.4")}}}}}};
  // The handlers capture by value because they stay registered until the next ShellTest is
  // constructed, which is after this test's locals are gone.
  server().on("*", "/corvane-desktop/latest.json",
              [manifest](const httplib::Request&, httplib::Response& res) {
                res.set_content(manifest.dump(), "application/json");
              });
  server().on("*", "/corvane-desktop/corvane-1.0.4.tar.gz",
              [package](const httplib::Request&, httplib::Response& res) {
                res.set_content(package, "application/octet-stream");
              });

  profile().mark_first_run_done();
  ShellOptions options = default_options();
  options.main_url = "https://app.corvane.com/update";
  options.bundle_dir = bundle;
  options.env["WEX_UPDATE_FEED"] = origin + "/corvane-desktop/latest.json";
  options.env["CORVANE_TEST_UPDATER_PUBKEY"] = key.pubkey();
  const auto window = start_shell_with_window(options);
  ASSERT_TRUE(window);

  // The text is compared as a whole, so the key order and the spacing of the status JSON matter
  // too. The empty defaults let reports without these keys fall through as no match.
  const auto ready = server().wait_for_report(
      [](const Report& r) {
        return r.body.value("kind", "") == "status" &&
               r.body.value("text", "") == R"({"state":"ready","version":"1.0.4"})";
      },
      kStartTimeout);
  ASSERT_TRUE(ready) << last_shell().stderr_text();
  EXPECT_NE(last_shell().stderr_text().find("wex-update: 1.0.4 downloaded, installs on quit\n"),
            std::string::npos);
  // The ready state must not have touched the installed files yet: bin/version still reads 1.0.3
  // until the quit.
  EXPECT_EQ(updater::testing::read_text(bundle / "bin" / "version"), "1.0.3");

  request_close(*window);
  // Waiting for the exit comes before the last checks, because the install happens during the quit
  // and the bundle is settled only once the process has ended.
  const auto status = last_shell().wait_for_exit(kStepTimeout);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(last_shell().stderr_text().find("wex-update: 1.0.4 installed\n"), std::string::npos)
      << last_shell().stderr_text();
  EXPECT_EQ(updater::testing::read_text(bundle / "bin" / "version"), "1.0.4");
  // The package carries the marker as well, since make_bundle wrote it into both trees, so it has
  // to be there however the install puts the new files in place.
  EXPECT_TRUE(fs::exists(bundle / updater::kLinuxBundleMarker));
}

}  // namespace
}  // namespace corvane::e2e
