// Startup, the setup step and the two handlers, run through the fake shell with the real
// window-state service writing into a throw-away home.
#include "lib/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "fake_shell.h"
#include "lib/lifecycle.h"
#include "lib/main_window.h"
#include "lib/user_agent.h"
#include "services/window_state/service.h"
#include "temp_home.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using fake::FakeApp;

// A factory that builds on the fake shell and keeps a handle on the application, which
// outlives a failed build. `script` runs as the loop's first task.
struct FakeFactory {
  // Null until the factory runs; on_app_created fills it during the build, so a test can look at
  // the application even when no runtime comes back.
  std::shared_ptr<FakeApp> app;
  std::function<void(FakeApp&)> script;

  // The returned function and the hooks inside it capture this, so the FakeFactory must stay in
  // place until start has returned and the script has run.
  RuntimeFactory factory() {
    return [this](shell::Builder b, AppConfig c) -> Result<std::unique_ptr<shell::Runtime>> {
      auto built = fake::build_fake_runtime(std::move(b), std::move(c),
                                            {.on_app_created = [this](auto a) { app = a; }});
      if (!built) return fail(built.error());
      // Queued only after a successful build, because a failed one has no loop to run it. An empty
      // script queues nothing.
      if (script) (void)app->run_on_main_thread([this] { script(*app); });
      return std::unique_ptr<shell::Runtime>(std::move(*built));
    };
  }
};

TEST(Startup, AConfigurationWithoutMainStopsWithStatus101AndNoWindow) {
  testing::TempHome home;
  FakeFactory f;
  ::testing::internal::CaptureStderr();
  Finished finished = start(RunOptions{.no_main_window = true}, f.factory());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(finished.exit_code, 101);
  EXPECT_EQ(finished.runtime, nullptr);
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this prefix.
  EXPECT_EQ(err.rfind("error while building the desktop shell: ", 0), 0u) << err;
  EXPECT_NE(err.find("\"main\""), std::string::npos) << err;
  // Exactly one newline: the failure is told as a single line, with nothing else written to
  // stderr.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  // The application was created before the build failed, so the empty label list below shows that
  // setup opened no window, not that setup was never reached with an application.
  ASSERT_NE(f.app, nullptr);
  EXPECT_TRUE(f.app->created_labels().empty());
}

TEST(Startup, AFailedWindowOrMenuStopsWithItsDescription) {
  for (const char* call : {"create_window", "set_menu"}) {
    testing::TempHome home;
    FakeFactory f;
    // Held by reference in the wrapper below, so it has to live until start returns.
    RuntimeFactory inner = f.factory();
    RuntimeFactory failing = [&](shell::Builder b, AppConfig c) {
      // The original setup is copied out before b.setup is replaced, and the new lambda holds it
      // by value, because b is moved on and this local is gone when setup runs.
      auto setup = b.setup;
      b.setup = [&, setup](shell::App& app) {
        // Armed at the start of setup, when the fake application exists but has not yet been asked
        // for a window or menu. The next call of that name then fails with, for example, "set_menu
        // refused".
        static_cast<FakeApp&>(app).failures().fail_next(call, std::string(call) + " refused");
        return setup(app);
      };
      return inner(std::move(b), std::move(c));
    };
    ::testing::internal::CaptureStderr();
    Finished finished = start(RunOptions{}, failing);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "error while building the desktop shell: " + std::string(call) + " refused\n");
    EXPECT_EQ(finished.exit_code, 101);
    // Holds for both rows: whichever of the two calls is refused, no window is left open behind
    // the error.
    EXPECT_TRUE(f.app->windows().empty()) << call;
  }
}

TEST(Startup, RunsTheLoopAndFinishesWithItsExitCode) {
  testing::TempHome home;
  FakeFactory f;
  // Ends the loop from its first task. The value 4 differs from both 0 and the failure status 101,
  // so it can only have come from this call.
  f.script = [](FakeApp& app) { app.exit(4); };
  Finished finished = start(RunOptions{.main_url = "corvane://localhost/index.html"}, f.factory());
  EXPECT_EQ(finished.exit_code, 4);
  ASSERT_NE(finished.runtime, nullptr);
  EXPECT_EQ(f.app->created_labels(), std::vector<std::string>{"main"});
  // No window was closed on the way out, so the state file checked next was not written by the
  // close handler.
  EXPECT_EQ(f.app->closed_windows().size(), 0u);
  // The exit request saved the main window's state.
  EXPECT_TRUE(fs::exists(home.config_dir() / ".window-state.json"));
}

// Only the presence of the key counts, not its content: a null or the number 42 enables the
// updater just as an object does.
TEST(Startup, UpdaterEnabledWheneverAnUpdaterEntryExists) {
  struct Row {
    std::optional<nlohmann::json> entry;
    bool expected;
  };
  const Row rows[] = {
      {nlohmann::json{{"endpoints", nlohmann::json::array()}}, true},
      {nlohmann::json(nullptr), true},
      {nlohmann::json(42), true},
      {std::nullopt, false},
  };
  for (const auto& r : rows) {
    AppConfig config = build_app_config();
    // The built configuration already has an updater entry, as the last check shows, so it is
    // removed first; otherwise the absent row would test the default entry.
    config.plugins.erase("updater");
    if (r.entry) config.plugins["updater"] = *r.entry;
    EXPECT_EQ(updater_enabled(config), r.expected) << (r.entry ? r.entry->dump() : "absent");
  }
  EXPECT_TRUE(updater_enabled(build_app_config()));
}

TEST(MainWindow, AppUrlIsTheHttpsStartPageOnly) {
  struct Row {
    const char* url;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"https://app.corvane.com/", "https://app.corvane.com/"},
      {"https://APP.corvane.com", "https://app.corvane.com/"},
      {"http://app.corvane.com/", std::nullopt},
      {"corvane://localhost/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) {
    auto got = compute_app_url(r.url);
    EXPECT_EQ(got ? std::optional<std::string>(got->href()) : std::nullopt, r.expected) << r.url;
  }
}

// Builds the shell with the given main-window URL and maximised flag, without running it.
struct Built {
  // Owns the application and its windows, so references from app() and main() are valid only while
  // this Built lives.
  std::unique_ptr<fake::FakeRuntime> runtime;
  FakeApp& app() { return runtime->fake_app(); }
  fake::FakeWindow& main() { return *app().fake_window("main"); }
};

// Every configured window gets the same URL and maximised flag. Only the window listener is
// installed here; a test that needs the run-event handler passes it to run itself.
Built build(const std::string& url, bool maximized = false) {
  AppConfig config = build_app_config();
  config.plugins.erase("updater");
  for (auto& w : config.windows) {
    w.url = url;
    w.maximized = maximized;
  }
  shell::Builder b;
  b.service(std::make_shared<window_state::WindowStateService>(window_state::desktop_settings()));
  b.setup = [](shell::App& app) { return setup_shell(app, false); };
  b.window_listener = handle_window_event;
  auto rt = fake::build_fake_runtime(std::move(b), std::move(config));
  EXPECT_TRUE(rt) << (rt ? "" : rt.error().message);
  return Built{std::move(*rt)};
}

TEST(MainWindow, ConfiguredSettingsUserAgentAndStartPage) {
  testing::TempHome home;
  {
    Built hosted = build("https://app.corvane.com/");
    const WindowSettings& s = hosted.main().window_spec().settings;
    EXPECT_EQ(s.title, "Corvane");
    EXPECT_EQ(s.width, 1440);
    EXPECT_EQ(s.min_height, 640);
    // The Safari user agent goes with the hosted https page only; the local page below keeps the
    // webview's default, seen as nullopt.
    EXPECT_EQ(hosted.main().fake_webview().user_agent(), std::string(SAFARI_USER_AGENT));
    EXPECT_EQ(hosted.main().fake_webview().user_agent()->size(), 117u);
  }
  Built local = build("corvane://localhost/index.html");
  EXPECT_EQ(local.main().fake_webview().user_agent(), std::nullopt);
  EXPECT_EQ(*local.main().webview()->url(), "corvane://localhost/index.html");
  EXPECT_FALSE(local.main().fake_webview().has_new_window_policy());
  EXPECT_FALSE(local.main().fake_webview().has_permission_policy());
  EXPECT_TRUE(local.main().fake_webview().init_scripts().empty());
}

TEST(MainWindow, ASavedWindowStateOverridesAConfiguredMaximisedStart) {
  testing::TempHome home;
  // The home is still empty here, so there is no saved state and the configured flag stands.
  EXPECT_TRUE(build("corvane://localhost/index.html", true).main().window_spec().settings.maximized);
  fs::create_directories(home.config_dir());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next build. An empty object is enough: the file's existence decides, not an entry for main.
  std::ofstream(home.config_dir() / ".window-state.json") << "{}";
  EXPECT_FALSE(build("corvane://localhost/index.html", true).main().window_spec().settings.maximized);

  WindowSettings s;
  s.maximized = true;
  apply_maximized_override(s, std::nullopt);  // no configuration directory: unchanged
  EXPECT_TRUE(s.maximized);
}

TEST(WindowEvents, ClosingMainSavesTheStateClosingAPopupDoesNot) {
  testing::TempHome home;
  Built b = build("corvane://localhost/index.html");
  const fs::path file = home.config_dir() / ".window-state.json";
  shell::WindowSpec popup;
  // Any label other than main would do; the window goes through the same listener, which has to
  // tell the two apart.
  popup.settings.label = "signin-0";
  popup.settings.url = "about:blank";
  auto* p = *b.app().create_window(popup);
  ASSERT_TRUE(p->close());
  EXPECT_FALSE(fs::exists(file));
  // Events other than a close request never save.
  b.app().emit(b.main(), {shell::WindowEventKind::Resized, {}, {10, 10}});
  b.app().emit(b.main(), {shell::WindowEventKind::Focused});
  EXPECT_FALSE(fs::exists(file));

  // An unusual size set just before closing, so that finding 1234 in the file proves the state was
  // read at the close and not at creation.
  b.main().state().inner_size = {1234, 777};
  ASSERT_TRUE(b.main().close());
  ASSERT_TRUE(fs::exists(file));
  auto text = read_file(file);
  EXPECT_NE(text->find("\"main\""), std::string::npos);
  EXPECT_NE(text->find("1234"), std::string::npos);
  // The popup was closed earlier without saving, and the later save for main does not bring it in
  // either.
  EXPECT_EQ(text->find("signin"), std::string::npos);
}

TEST(RunEvents, ExitRequestedSavesAndNeverPreventsTheExit) {
  testing::TempHome home;
  Built b = build("corvane://localhost/index.html");
  b.main().state().inner_size = {1500, 950};
  // The handler sees each event first and the check follows, so a handler that set prevent_exit
  // would be caught. The pointer is read only for ExitRequested.
  int code = b.runtime->run([](shell::App& app, shell::RunEvent& e) {
    handle_run_event(app, e);
    if (e.kind == shell::RunEventKind::ExitRequested) {
      EXPECT_FALSE(*e.prevent_exit);
    }
  });
  EXPECT_EQ(code, 0);
  auto text = read_file(home.config_dir() / ".window-state.json");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("1500"), std::string::npos);
  // The full sequence matters: Exit after ExitRequested confirms that the request was let through.
  EXPECT_EQ(b.runtime->run_events(),
            (std::vector<shell::RunEventKind>{shell::RunEventKind::Ready, shell::RunEventKind::ExitRequested,
                                              shell::RunEventKind::Exit}));
}

}  // namespace
}  // namespace corvane
