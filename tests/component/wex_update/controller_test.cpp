// The update controller over a local HTTPS feed, packages signed with minisign, and a
// bundle directory on disk: one download per version, the ready event and status, the
// feed override, the install at exit, and passes that hung page fetches cannot stall.

#include "wex_update/controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "fake_shell.h"
#include "fetch_harness.h"
#include "fixtures.h"
#include "net/runtime.h"
#include "scoped_env.h"
#include "services/updater/platform.h"
#include "test_server.h"
#include "wex_update/updater_service.h"

namespace corvane::wex_update {
namespace {

namespace fs = std::filesystem;
using updater::testing::ScratchDir;
using updater::testing::SigningKey;

using corvane::testing::ScopedEnv;

// Each test publishes a version with publish(), runs the controller with pass() and then looks at
// the output, the event count and the status. Handlers run on the server's threads, so `manifest`
// and `packages` are touched only under `mutex`, and the counters are atomic.
class UpdateController : public ::testing::Test {
 protected:
  // The order matters: routes before the server starts, the bridge installed in the builder before
  // the builder is moved into the runtime, and the window last, as it needs both.
  void SetUp() override {
    // A download that breaks off is kept in the cache directory: the scratch folder's.
    cache_home.emplace("XDG_CACHE_HOME", (scratch.path() / "cache").c_str());
    bundle = scratch.path() / "Corvane";
    make_bundle(bundle, "1.0.3");
    server.on().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++feed_requests;
      std::lock_guard lock(mutex);
      if (manifest.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(manifest, "application/json");
    });
    // The captured version is the key into `packages`. The download is counted before the lookup,
    // so a request for an unpublished version, where at() throws, counts too.
    server.on().Get(R"(/pkg/(.+)\.tar\.gz)", [this](const httplib::Request& req, httplib::Response& res) {
      ++downloads;
      std::lock_guard lock(mutex);
      res.set_content(packages.at(req.matches[1]), "application/octet-stream");
    });
    server.start();

    AppConfig config = build_app_config();
    config.windows.front().url = "corvane://localhost/index.html";
    config.plugins["updater"] = {{"endpoints", {server.url("/latest.json")}}, {"pubkey", key.pubkey()}};
    auto created = bridge::Bridge::create(config);
    ASSERT_TRUE(created);
    bridge = *created;
    shell::Builder builder;
    builder.schemes["corvane"] = [](const shell::SchemeRequest&, shell::SchemeResponder r) { r({}); };
    UpdaterServiceOptions options;
    // The install at exit writes here, so it has to be the scratch bundle and not the folder the
    // test runs from.
    options.install_location = bundle;
    options.ca_file = testing::TestCertificate::shared().cert;
    builder.service(std::make_shared<UpdaterShellService>(options));
    bridge->install(builder);
    auto rt = fake::build_fake_runtime(std::move(builder), config);
    ASSERT_TRUE(rt) << rt.error().message;
    runtime = std::move(*rt);
    app = &runtime->fake_app();
    app->manage(std::make_shared<Ready>());
    listen_in_main();
  }

  static void make_bundle(const fs::path& dir, const std::string& version) {
    fs::create_directories(dir / "bin");
    updater::testing::write_text(dir / updater::kLinuxBundleMarker, "");
    updater::testing::write_text(dir / "bin" / "version", version);
  }

  // Publishes `version` signed by `signer`, and announces it in the feed.
  void publish(const std::string& version, const SigningKey* signer = nullptr) {
    ScratchDir source;
    make_bundle(source.path(), version);
    // The archive's top folder is named otherwise than the installed "Corvane". The install test
    // still reads bin/version below the old folder, so the contents have to land there whatever
    // the archive calls its own.
    const std::string package = updater::testing::tar_directory(source.path(), "Corvane.appdir");
    const std::string signature =
        (signer ? *signer : key).sign(package, "timestamp:1765000000\tversion:" + version);
    // Packing and signing are done before the lock is taken. Package and manifest change together
    // under it, so the feed never announces a version whose package is not there yet.
    std::lock_guard lock(mutex);
    packages[version] = package;
    // The feed says "v1.0.4" while status, event and log line say "1.0.4", so the tests also cover
    // the dropped prefix.
    manifest =
        nlohmann::json{{"version", "v" + version},
                       {"pub_date", "2026-12-01T10:00:00Z"},
                       {"platforms",
                        {{"linux-x86_64",
                          {{"url", server.url("/pkg/" + version + ".tar.gz")}, {"signature", signature}}}}}}
            .dump();
  }

  // A local page in "main" listens for the update event, as the shell's own pages may.
  void listen_in_main() {
    shell::WindowSpec window_spec;
    window_spec.settings.label = "main";
    window_spec.settings.url = "corvane://localhost/index.html";
    ASSERT_TRUE(app->create_window(window_spec));
    main = &app->fake_window("main")->fake_webview();
    main->commit(window_spec.settings.url);
    shell::SchemeRequest request;
    request.uri = "corvane-ipc://localhost/invoke";
    request.method = "GET";
    request.headers = {{"Corvane-Invoke-Key", bridge->invoke_key()},
                       {"Corvane-Command", "plugin:event|listen"},
                       {"Corvane-Args", R"({"event":"wex-update","handler":7})"}};
    request.webview_label = "main";
    request.window_label = "main";
    app->builder().schemes.at("corvane-ipc")(request, [](shell::SchemeResponse) {});
    app->run_pending_tasks();
    ASSERT_EQ(bridge->listener_count(), 1u);
  }

  // Runs one pass and returns what it wrote to standard error.
  std::string pass(Status* result = nullptr) {
    ::testing::internal::CaptureStderr();
    // A failure goes through log_line, so it ends up in the captured text like the controller's
    // own lines. Pending tasks run before the capture ends, so that what the pass queued on the
    // app is done, and its output included, when the caller looks.
    Status status = check_and_download(*app);
    if (!status) log_line("check failed: " + status.error().message);
    if (result) *result = status;
    app->run_pending_tasks();
    return ::testing::internal::GetCapturedStderr();
  }

  size_t events() const {
    size_t n = 0;
    for (const auto& script : main->evals())
      n += script.find("\"event\":\"wex-update\"") != std::string::npos;
    return n;
  }

  ScratchDir scratch;
  SigningKey key{scratch.path()};
  fs::path bundle;
  testing::TestServer server;
  std::mutex mutex;
  std::string manifest;
  std::map<std::string, std::string> packages;
  std::atomic<int> feed_requests{0};
  std::atomic<int> downloads{0};
  std::shared_ptr<bridge::Bridge> bridge;
  std::unique_ptr<fake::FakeRuntime> runtime;
  fake::FakeApp* app = nullptr;
  fake::FakeWebview* main = nullptr;
  // Keeps an override from the surrounding environment out of the tests; FeedOverride sets its own
  // on top.
  ScopedEnv no_override{kFeedOverrideVariable, nullptr};
  // Optional because its value depends on the scratch folder and is set in SetUp. As the last
  // member it is destroyed first, before the folder.
  std::optional<ScopedEnv> cache_home;
};

// Two ways to have no update: a 204, and a manifest naming the installed 1.0.3. Neither may write
// a line, and the second has to be recognised from the version alone, without fetching the
// package.
TEST_F(UpdateController, StatusIsNoneUntilADownloadAndNoUpdateIsQuiet) {
  EXPECT_EQ(wex_update_status(*app).to_json().dump(), R"({"state":"none","version":null})");
  EXPECT_EQ(pass(), "");  // 204: no update
  publish("1.0.3");       // the running version
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(downloads, 0);
  EXPECT_EQ(events(), 0u);
  EXPECT_EQ(wex_update_status(*app).to_json().dump(), R"({"state":"none","version":null})");
}

// A pass compares the announced version with the held one: 1.0.4 announced twice gives one
// download and one event, while 1.0.5 is fetched anew and takes its place.
TEST_F(UpdateController, OneDownloadPerVersionAndANewerOneReplacesIt) {
  publish("1.0.4");
  EXPECT_EQ(pass(), "wex-update: 1.0.4 downloaded, installs on quit\n");
  EXPECT_EQ(pass(), "");  // announced again: nothing
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(events(), 1u);
  EXPECT_NE(main->evals().back().find(R"("payload":{"state":"ready","version":"1.0.4"})"), std::string::npos);
  EXPECT_EQ(wex_update_status(*app).to_json().dump(), R"({"state":"ready","version":"1.0.4"})");

  publish("1.0.5");
  EXPECT_EQ(pass(), "wex-update: 1.0.5 downloaded, installs on quit\n");
  EXPECT_EQ(downloads, 2);
  EXPECT_EQ(events(), 2u);
  EXPECT_EQ(wex_update_status(*app).to_json().dump(), R"({"state":"ready","version":"1.0.5"})");
}

TEST_F(UpdateController, AFailedDownloadKeepsTheHeldUpdate) {
  publish("1.0.4");
  pass();
  ScratchDir other_dir;
  SigningKey other(other_dir.path());
  // Signed with a key the configuration does not know. The package must fail its signature check
  // before it can replace the held 1.0.4, so status and event count stay as they were.
  publish("1.0.5", &other);
  EXPECT_EQ(
      pass(),
      "wex-update: check failed: The signature was created with a different key than the one provided\n");
  EXPECT_EQ(wex_update_status(*app).to_json().dump(), R"({"state":"ready","version":"1.0.4"})");
  EXPECT_EQ(events(), 1u);
}

TEST_F(UpdateController, InstallsTheHeldUpdateOnceAtExit) {
  ::testing::internal::CaptureStderr();
  install_pending(*app);  // nothing held: nothing written, bundle untouched
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(updater::testing::read_text(bundle / "bin" / "version"), "1.0.3");

  publish("1.0.4");
  pass();
  ::testing::internal::CaptureStderr();
  // The first call uses the held update up, so the second finds nothing: one line for two calls,
  // and the status is back to none.
  install_pending(*app);
  install_pending(*app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "wex-update: 1.0.4 installed\n");
  EXPECT_EQ(updater::testing::read_text(bundle / "bin" / "version"), "1.0.4");
  EXPECT_EQ(wex_update_status(*app).to_json().dump(), R"({"state":"none","version":null})");
}

TEST_F(UpdateController, FeedOverride) {
  publish("1.0.4");
  {
    // An empty variable counts as no override: the pass uses the configured feed.
    ScopedEnv empty(kFeedOverrideVariable, "");
    EXPECT_EQ(pass(), "wex-update: 1.0.4 downloaded, installs on quit\n");
  }
  {
    ScopedEnv relative(kFeedOverrideVariable, "not a url");
    const std::string line = pass();
    // rfind with position 0 matches at the start only; the rest of the line is left unchecked.
    EXPECT_EQ(line.rfind("wex-update: check failed: WEX_UPDATE_FEED: ", 0), 0u) << line;
  }
  {
    const int before = feed_requests;
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/latest.json";
    ScopedEnv insecure(kFeedOverrideVariable, plain.c_str());
    EXPECT_EQ(pass(),
              "wex-update: check failed: The configured updater endpoint must use a secure protocol like "
              "`https`.\n");
    EXPECT_EQ(feed_requests, before);  // refused before any request
  }
}

// Page fetches that hang hold no thread that later fetches or the update pass need: with
// eight of them waiting on the shell's own runtime, another fetch and a whole pass still
// complete, and cancelling them answers every send and closes every connection.
TEST_F(UpdateController, HungPageFetchesStallNeitherFetchesNorPasses) {
  using namespace std::chrono_literals;
  testing::SilentServer silent;
  auto environment = std::make_shared<http_fetch::FetchEnvironment>();
  // The fetches share the runtime with the update pass. On a runtime of their own they could not
  // hold up the pass, and the test would prove nothing.
  environment->runtime = &net::Runtime::shared();
  environment->ca_file = testing::TestCertificate::shared().cert;
  http_fetch::testing::FetchHarness harness(
      http_fetch::make_fetch_plugin(environment),
      {http_fetch::testing::allow({"http://127.0.0.1:*/*", "https://localhost:*/*"})});
  std::vector<uint32_t> hung;
  std::vector<std::future<Result<bridge::Reply>>> sends;
  for (int i = 0; i < 8; ++i) {
    auto rid = harness.fetch("GET", silent.url("/never"));
    ASSERT_TRUE(rid) << rid.error().message;
    hung.push_back(*rid);
    sends.push_back(harness.start("fetch_send", {{"rid", *rid}}));
  }
  // Six connections per host; the other two wait for one of them.
  ASSERT_TRUE(silent.wait_for_open(6, 10s));

  // Another server, so the limit of six connections per host does not apply. The 204 comes from
  // the manifest, which is still empty.
  auto other = harness.get(server.url("/latest.json"));
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(other->response["status"], 204);

  publish("1.0.4");
  auto passed = std::async(std::launch::async, [this] { return pass(); });
  ASSERT_EQ(passed.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(passed.get(), "wex-update: 1.0.4 downloaded, installs on quit\n");

  // All eight are cancelled, including the two that were still waiting for a connection: these
  // must be answered as well.
  for (uint32_t rid : hung) ASSERT_TRUE(harness.call("fetch_cancel", {{"rid", rid}}));
  for (auto& send : sends) {
    ASSERT_EQ(send.wait_for(10s), std::future_status::ready);
    auto reply = send.get();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "Request canceled");
  }
  // No connection and no table entry may be left: cancelling gives back the resource as well as
  // the socket.
  EXPECT_TRUE(silent.wait_for_open(0, 10s));
  EXPECT_EQ(harness.resources->size(), 0u);
}

// No updater configured and no `Ready` handed to the app: status and install have to cope with
// both missing and act as if nothing were held.
TEST_F(UpdateController, StatusWithoutAControllerIsNone) {
  AppConfig config = build_app_config();
  config.plugins.erase("updater");
  auto rt = fake::build_fake_runtime(shell::Builder{}, config);
  ASSERT_TRUE(rt);
  EXPECT_EQ(wex_update_status((*rt)->fake_app()).to_json().dump(), R"({"state":"none","version":null})");
  ::testing::internal::CaptureStderr();
  install_pending((*rt)->fake_app());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace corvane::wex_update
