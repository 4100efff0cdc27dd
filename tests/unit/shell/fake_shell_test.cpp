// The fake shell is what the policy and service tests stand on; these cases pin the parts
// of its behaviour that mirror the real backend's contract.
#include "fake_shell.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::fake {
namespace {

using shell::WindowEventKind;

// Appends its hooks to a log it shares with other services, so the order between services can be
// compared as one list. The log is held by reference and must outlive the service.
struct RecordingService : shell::Service {
  explicit RecordingService(std::vector<std::string>& log, std::string n, bool fail_setup = false)
      : log(log), n(std::move(n)), fail_setup(fail_setup) {}
  std::string name() const override { return n; }
  Status setup(shell::App&) override {
    // Logged before the failure, so a refused setup still leaves its mark.
    log.push_back(n + ".setup");
    if (fail_setup) return fail(n + " failed");
    return {};
  }
  void window_created(shell::App&, shell::Window& w) override { log.push_back(n + ".created " + w.label()); }
  void exit(shell::App&) override { log.push_back(n + ".exit"); }
  std::vector<std::string>& log;
  std::string n;
  bool fail_setup;
};

shell::WindowSpec window_spec(const std::string& label, const std::string& url = "https://example.test/") {
  shell::WindowSpec s;
  s.settings.label = label;
  s.settings.url = url;
  return s;
}

TEST(FakeShell, BuildRunsServicesInOrderThenSetupAndAFailureLeavesNoWindow) {
  std::vector<std::string> log;
  shell::Builder b;
  b.service(std::make_shared<RecordingService>(log, "a"))
      .service(std::make_shared<RecordingService>(log, "b"));
  b.setup = [&](shell::App& app) -> Status {
    log.push_back("setup");
    // create_window's result carries the window; map drops it, which leaves the Status that setup
    // has to return.
    return app.create_window(window_spec("main")).map([](auto) {});
  };
  auto rt = build_fake_runtime(b, AppConfig{});
  ASSERT_TRUE(rt);
  // The window is made inside setup, so the created hooks come last, in the order the services
  // were added.
  EXPECT_EQ(log,
            (std::vector<std::string>{"a.setup", "b.setup", "setup", "a.created main", "b.created main"}));

  std::shared_ptr<FakeApp> app;
  b.setup = [&](shell::App& a) -> Status {
    EXPECT_TRUE(a.create_window(window_spec("main")));
    return fail("no menu");
  };
  // A failed build returns no runtime, so the app is caught here to look at its windows
  // afterwards.
  auto failed = build_fake_runtime(b, AppConfig{}, {.on_app_created = [&](auto a) { app = a; }});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no menu");
  EXPECT_TRUE(app->windows().empty());

  log.clear();
  // Placed between a and b: neither b's setup nor the builder's may run once this one fails, which
  // the log of two entries shows.
  b.services.insert(b.services.begin() + 1, std::make_shared<RecordingService>(log, "bad", true));
  auto bad = build_fake_runtime(b, AppConfig{});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "bad failed");
  EXPECT_EQ(log, (std::vector<std::string>{"a.setup", "bad.setup"}));
}

// The queued exit(7) raises ExitRequested and is prevented; the exit(3) queued from that handler
// raises it again, goes through and gives run its result. The service hook comes before the Exit
// event.
TEST(FakeShell, QuitSequenceRunsExitRequestedThenServiceHooksThenExit) {
  std::vector<std::string> log;
  shell::Builder b;
  b.service(std::make_shared<RecordingService>(log, "s"));
  auto rt = build_fake_runtime(b, AppConfig{});
  ASSERT_TRUE(rt);
  FakeApp& app = (*rt)->fake_app();
  ASSERT_TRUE(app.run_on_main_thread([&] { app.exit(7); }));
  int prevented = 0;
  int code = (*rt)->run([&](shell::App&, shell::RunEvent& e) {
    // The kind is tested first, so prevented counts only exit requests and just the first is
    // stopped.
    if (e.kind == shell::RunEventKind::ExitRequested && prevented++ == 0) {
      *e.prevent_exit = true;
      ASSERT_TRUE(app.run_on_main_thread([&] { app.exit(3); }));
    }
    if (e.kind == shell::RunEventKind::Exit) log.push_back("exit event " + std::to_string(e.exit_code));
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"s.setup", "s.exit", "exit event 3"}));
}

TEST(FakeShell, CloseRaisesCloseRequestedThenDestroyedAndTheLastWindowQuits) {
  std::vector<std::string> seen;
  shell::Builder b;
  b.window_listener = [&](shell::App&, shell::Window& w, const shell::WindowEvent& e) {
    seen.push_back(w.label() + ":" + std::to_string(static_cast<int>(e.kind)));
  };
  auto rt = build_fake_runtime(b, AppConfig{});
  ASSERT_TRUE(rt);
  FakeApp& app = (*rt)->fake_app();
  auto* main = *app.create_window(window_spec("main"));
  auto* popup = *app.create_window(window_spec("signin-0"));
  EXPECT_FALSE(app.create_window(window_spec("main")));  // labels are unique
  ASSERT_TRUE(popup->close());
  // main is still open, so closing the popup must not ask for an exit.
  EXPECT_FALSE(app.requested_exit());
  ASSERT_TRUE(main->close());
  EXPECT_EQ(app.requested_exit(), 0);
  // The numbers are the kinds' enum values, 0 for CloseRequested and 3 for Destroyed, so
  // reordering WindowEventKind changes these strings.
  EXPECT_EQ(seen, (std::vector<std::string>{"signin-0:0", "signin-0:3", "main:0", "main:3"}));
  EXPECT_EQ(app.window("main"), nullptr);
  EXPECT_EQ(app.closed_windows().size(), 2u);
}

TEST(FakeShell, InjectedFailuresHitOnceAndCallsAreRecorded) {
  auto rt = build_fake_runtime({}, AppConfig{});
  FakeApp& app = (*rt)->fake_app();
  auto* w = app.fake_window((*app.create_window(window_spec("main")))->label());
  // A failure set on the app also reaches calls on its windows; a window has failures of its own
  // too, used further down.
  app.failures().fail_next("set_inner_size", "size refused");
  auto first = w->set_inner_size({10, 20});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "size refused");
  ASSERT_TRUE(w->set_inner_size({10, 20}));
  w->failures().fail_next("is_maximized", "query failed");
  EXPECT_FALSE(w->is_maximized());
  // This asks whether the query succeeded, not whether the window is maximized, which it is not
  // yet.
  EXPECT_TRUE(w->is_maximized());
  ASSERT_TRUE(w->maximize());
  // The refused resize and the size and state queries are absent; the two changes that succeeded
  // are recorded.
  EXPECT_EQ(w->calls(), (std::vector<std::string>{"set_inner_size(10x20)", "maximize"}));
  EXPECT_EQ(*w->inner_size(), (shell::PhysicalSize{10, 20}));
}

TEST(FakeShell, EngineRequestsGoThroughThePolicies) {
  auto rt = build_fake_runtime({}, AppConfig{});
  FakeApp& app = (*rt)->fake_app();
  auto s = window_spec("main", "https://app.test/");
  s.navigation_policy = [](const std::string& url, const shell::RequestContext&) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    return url.rfind("https:", 0) == 0;
  };
  s.new_window_policy = [&app](const std::string& url, const shell::NewWindowFeatures& f) {
    auto p = window_spec("signin-0", "about:blank");
    // Carries the engine's request over to the popup; further down its opener is checked to be
    // main.
    p.engine_request = f.engine;
    (void)url;
    return shell::NewWindowResponse{*app.create_window(p)};
  };
  auto* main = app.fake_window((*app.create_window(s))->label());
  EXPECT_EQ(*main->webview()->url(), "https://app.test/");
  EXPECT_FALSE(main->fake_webview().start_navigation("http://plain.test/"));
  EXPECT_EQ(*main->webview()->url(), "https://app.test/");
  ASSERT_TRUE(main->webview()->navigate("https://app.test/x"));
  EXPECT_EQ(*main->webview()->url(), "https://app.test/x");
  auto response = main->fake_webview().request_new_window("https://login.test/");
  ASSERT_NE(response.created, nullptr);
  auto& popup = app.fake_window("signin-0")->fake_webview();
  EXPECT_EQ(popup.opener(), "main");
  EXPECT_EQ(*popup.url(), "https://login.test/");
  // No permission policy was set, and that means grant.
  EXPECT_EQ(main->fake_webview().request_permission(shell::PermissionKind::Camera),
            shell::PermissionDecision::Grant);
}

TEST(FakeShell, AnEndedWebProcessGoesToTheWindowsHandlerAndWithoutOneThePageReloads) {
  for (const bool handled : {false, true}) {
    auto rt = build_fake_runtime({}, AppConfig{});
    FakeApp& app = (*rt)->fake_app();
    auto s = window_spec(handled ? "main" : "signin-0");
    std::vector<shell::WebProcessEnd> reported;
    if (handled)
      s.on_web_process_gone = [&](shell::Webview&, shell::WebProcessEnd end) { reported.push_back(end); };
    auto& webview = app.fake_window((*app.create_window(s))->label())->fake_webview();
    webview.end_web_process(shell::WebProcessEnd::ExceededMemory);
    webview.end_web_process(shell::WebProcessEnd::Crashed);
    // Two ends without a handler mean two reloads; with one, the fake leaves reloading to the
    // handler.
    EXPECT_EQ(webview.reloads(), handled ? 0 : 2) << handled;
    const std::vector<shell::WebProcessEnd> both{shell::WebProcessEnd::ExceededMemory,
                                                 shell::WebProcessEnd::Crashed};
    EXPECT_EQ(reported, handled ? both : std::vector<shell::WebProcessEnd>{}) << handled;
  }
}

TEST(FakeShell, SchemeRequestsMayBeAnsweredLaterFromAnotherThread) {
  shell::Builder b;
  std::thread worker;
  // The handler returns without an answer, so fetch_scheme has to wait until the worker calls
  // respond.
  b.schemes["corvane"] = [&](const shell::SchemeRequest& r, shell::SchemeResponder respond) {
    // r is a reference and respond a parameter, and both may be gone once the handler returns, so
    // the thread takes copies.
    worker = std::thread([r, respond, &b] {
      (void)b;
      shell::SchemeResponse res;
      res.body = r.webview_label + " " + r.uri;
      respond(res);
    });
  };
  auto rt = build_fake_runtime(b, AppConfig{});
  auto res = (*rt)->fake_app().fetch_scheme("corvane://localhost/x", "main");
  // Joined before the ASSERT, which could leave the test early; destroying a joinable std::thread
  // ends the program.
  worker.join();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "main corvane://localhost/x");
}

}  // namespace
}  // namespace corvane::fake
