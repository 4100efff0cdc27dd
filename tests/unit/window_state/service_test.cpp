// The window-state service over the fake shell: what it restores, records and writes.
#include "services/window_state/service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "bridge/plugin.h"
#include "captured_log.h"
#include "fake_shell.h"
#include "services/window_state/commands.h"

namespace corvane::window_state {
namespace {

namespace fs = std::filesystem;
using fake::FakeWindow;
using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WindowEvent;
using shell::WindowEventKind;
using Calls = std::vector<std::string>;

constexpr const char* kIdentifier = "com.corvane.test";

WindowEvent moved(int32_t x, int32_t y) { return {WindowEventKind::Moved, {x, y}, {}}; }
WindowEvent resized(uint32_t w, uint32_t h) { return {WindowEventKind::Resized, {}, {w, h}}; }

std::string file_with(const std::string& label, const SavedWindowState& state) {
  return *serialize_window_states({{label, state}});
}

// One launch of the shell: a fake application with the service registered as this program
// does, its configuration directory in a temporary XDG_CONFIG_HOME.
class WindowStateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-window-state-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    runtime_.reset();
    fs::remove_all(root_);
  }

  fs::path state_path() const { return root_ / kIdentifier / ".window-state.json"; }
  void write_state_file(const std::string& text) {
    fs::create_directories(state_path().parent_path());
    std::ofstream(state_path(), std::ios::binary) << text;
  }
  std::string state_file() const { return read_file(state_path()).value_or("<no file>"); }
  WindowStateCache saved() const {
    auto cache = parse_window_states(state_file());
    EXPECT_TRUE(cache) << state_file();
    return cache.value_or(WindowStateCache{});
  }

  // Starts the application; `prepare` runs before the service loads the file.
  void launch(Settings settings = desktop_settings(), std::vector<shell::Monitor> monitors = {},
              std::function<void(fake::FakeApp&)> prepare = {}) {
    service_ = std::make_shared<WindowStateService>(std::move(settings));
    shell::Builder builder;
    builder.service(service_);
    AppConfig config;
    config.identifier = kIdentifier;
    auto runtime = fake::build_fake_runtime(
        builder, config, {.monitors = std::move(monitors), .on_app_created = [&](auto app) {
                            if (prepare) prepare(*app);
                          }});
    ASSERT_TRUE(runtime) << runtime.error().message;
    runtime_ = std::move(*runtime);
  }
  fake::FakeApp& app() { return runtime_->fake_app(); }

  FakeWindow& open(const std::string& label, double width = 800, double height = 600,
                   std::optional<PhysicalPosition> at = {}) {
    shell::WindowSpec window_spec;
    window_spec.settings.label = label;
    window_spec.settings.width = width;
    window_spec.settings.height = height;
    if (at) {
      window_spec.settings.x = at->x;
      window_spec.settings.y = at->y;
    }
    auto window = app().create_window(window_spec);
    EXPECT_TRUE(window) << window.error().message;
    return *app().fake_window(label);
  }

  Status save() { return service_->save_window_state(app(), WindowStateFlags::All); }

  fs::path root_;
  std::shared_ptr<WindowStateService> service_;
  std::unique_ptr<fake::FakeRuntime> runtime_;
};

// Calls one of the service's commands as the bridge does once a call is admitted.
Result<bridge::Reply> call(shell::App& app, std::shared_ptr<WindowStateService> service,
                           const std::string& name, bridge::Json args) {
  auto plugin = make_plugin(std::move(service));
  std::optional<Result<bridge::Reply>> answer;
  bridge::Invocation inv;
  inv.app = &app;
  inv.command = "plugin:window-state|" + name;
  inv.service = "window-state";
  inv.name = name;
  inv.args = std::move(args);
  inv.responder = std::make_shared<bridge::Responder>([&](Result<bridge::Reply> reply) { answer = reply; });
  (*plugin->find(name))(std::move(inv));
  return answer.value_or(fail("no answer"));
}

TEST_F(WindowStateServiceTest, FirstLaunchRecordsTheWindowAsCreatedAndWritesTheExactFile) {
  launch();
  auto& main = open("main", 1200, 800, PhysicalPosition{40, 30});
  EXPECT_EQ(main.calls(), (Calls{"show", "set_focus"}));
  ASSERT_TRUE(save());
  EXPECT_EQ(state_file(),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1200,\n"
            "    \"height\": 800,\n"
            "    \"x\": 40,\n"
            "    \"y\": 30,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(fs::status(state_path()).permissions() & fs::perms::all, fs::perms(0666 & ~[] {
              mode_t mask = ::umask(0);
              ::umask(mask);
              return mask;
            }()));
}

TEST_F(WindowStateServiceTest, RestoresInOrderAndStopsAtTheFirstFailingStep) {
  const SavedWindowState record{1000, 700, 300, 200, 120, 80, true, true, false, true};
  const Calls all = {"set_decorations(false)",
                     "set_outer_position(120,80)",
                     "set_inner_size(1000x700)",
                     "maximize",
                     "set_fullscreen(true)",
                     "show",
                     "set_focus"};
  struct Case {
    const char* failing;  // the call made to fail, "" for none
    size_t calls_made;    // how many of `all` go through
  };
  const Case cases[] = {{"", 7},
                        {"set_decorations", 0},
                        {"available_monitors", 1},
                        {"set_outer_position", 1},
                        {"set_inner_size", 2},
                        {"maximize", 3},
                        {"set_fullscreen", 4},
                        {"show", 5},
                        {"set_focus", 6}};
  write_state_file(file_with("main", record));
  launch();
  auto& main = open("main");
  EXPECT_EQ(main.calls(), all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    main.state() = {};
    const size_t before = main.calls().size();
    if (*c.failing) main.failures().fail_next(c.failing, "no such luck");
    auto status = call(app(), service_, "restore_state", {{"label", "main"}});
    EXPECT_EQ(Calls(main.calls().begin() + before, main.calls().end()),
              Calls(all.begin(), all.begin() + c.calls_made));
    if (*c.failing) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message, "no such luck");
    } else {
      EXPECT_EQ(std::get<bridge::Json>(*status), nullptr);
    }
  }
}

TEST_F(WindowStateServiceTest, PlaceIsAppliedOnlyWhenACornerLiesOnAMonitor) {
  const std::vector<shell::Monitor> monitors = {{"left", {0, 0}, {1920, 1200}, 1.0},
                                                {"right", {1920, 0}, {1280, 1024}, 1.0}};
  struct Case {
    int32_t x, y;
    uint32_t width, height;
    bool applied;
  };
  const Case cases[] = {
      {100, 100, 800, 600, true},
      {-800, -600, 800, 600, true},    // bottom-right corner on the left and top edges
      {-801, 100, 800, 600, false},    // one pixel short of them
      {3200, 100, 800, 600, false},    // starts on the right edge of the right monitor
      {3199, 1023, 800, 600, true},    // top-left corner on its last pixel
      {2500, 1024, 800, 600, false},   // below the right monitor, right of the left one
      {1000, -5000, 800, 600, false},  // far above
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    write_state_file(file_with("main", {c.width, c.height, c.x, c.y, 0, 0, false, true, true, false}));
    launch(desktop_settings(), monitors);
    auto& main = open("main");
    const std::string place = "set_outer_position(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    const std::string size =
        "set_inner_size(" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")";
    Calls expected = {"set_decorations(true)"};
    if (c.applied) expected.push_back(place);
    expected.insert(expected.end(), {size, "set_fullscreen(false)", "show", "set_focus"});
    EXPECT_EQ(main.calls(), expected);
  }
}

TEST_F(WindowStateServiceTest, ADefaultRecordCountsAsNoSavedState) {
  write_state_file(file_with("main", SavedWindowState{}));
  launch();
  auto& main = open("main", 1024, 640, PhysicalPosition{10, 20});
  EXPECT_EQ(main.calls(), (Calls{"show", "set_focus"}));
  ASSERT_TRUE(save());
  EXPECT_EQ(saved().at("main"), (SavedWindowState{1024, 640, 10, 20, 0, 0, false, true, true, false}));
}

TEST_F(WindowStateServiceTest, AHiddenRecordRestoresWithoutShowing) {
  write_state_file(file_with("main", {900, 600, 10, 10, 0, 0, false, false, true, false}));
  launch();
  auto& main = open("main");
  EXPECT_EQ(main.calls(), (Calls{"set_decorations(true)", "set_outer_position(10,10)",
                                 "set_inner_size(900x600)", "set_fullscreen(false)"}));
}

TEST_F(WindowStateServiceTest, ClosedWhileMaximizedComesBackToTheEarlierPlaceThenMaximizes) {
  launch();
  auto& main = open("main", 1000, 700, PhysicalPosition{100, 50});
  main.deliver(moved(120, 80));
  main.deliver(resized(1100, 750));
  main.state().outer_position = {120, 80};
  main.state().inner_size = {1100, 750};
  // Maximizing moves and resizes the window; the resize of a maximized window is ignored.
  main.state().maximized = true;
  main.deliver(moved(0, 0));
  main.state().outer_position = {0, 0};
  main.deliver(resized(1920, 1172));
  main.state().inner_size = {1920, 1172};
  ASSERT_TRUE(main.close());
  ASSERT_TRUE(save());
  const SavedWindowState expected{1100, 750, 0, 0, 120, 80, true, true, true, false};
  EXPECT_EQ(saved().at("main"), expected);

  launch();
  auto& again = open("main");
  EXPECT_EQ(again.calls(),
            (Calls{"set_decorations(true)", "set_outer_position(120,80)", "set_inner_size(1100x750)",
                   "maximize", "set_fullscreen(false)", "show", "set_focus"}));
}

// A window whose system reports moves and resizes at once, from inside the setter, as a
// backend may do; everything else goes to the fake window.
class ReportingWindow : public shell::Window {
 public:
  explicit ReportingWindow(FakeWindow& w) : w_(w) {}
  const std::string& label() const override { return w_.label(); }
  shell::Webview* webview() override { return w_.webview(); }
  Result<double> scale_factor() const override { return w_.scale_factor(); }
  Result<PhysicalSize> inner_size() const override { return w_.inner_size(); }
  Result<PhysicalSize> outer_size() const override { return w_.outer_size(); }
  Result<PhysicalPosition> inner_position() const override { return w_.inner_position(); }
  Result<PhysicalPosition> outer_position() const override { return w_.outer_position(); }
  Result<bool> is_maximized() const override { return w_.is_maximized(); }
  Result<bool> is_minimized() const override { return w_.is_minimized(); }
  Result<bool> is_fullscreen() const override { return w_.is_fullscreen(); }
  Result<bool> is_decorated() const override { return w_.is_decorated(); }
  Result<bool> is_visible() const override { return w_.is_visible(); }
  Result<bool> is_resizable() const override { return w_.is_resizable(); }
  Result<bool> is_focused() const override { return w_.is_focused(); }
  Result<std::string> title() const override { return w_.title(); }
  Result<std::vector<shell::Monitor>> available_monitors() const override { return w_.available_monitors(); }
  Result<std::optional<shell::Monitor>> current_monitor() const override { return w_.current_monitor(); }
  Status set_title(const std::string& title) override { return w_.set_title(title); }
  Status set_decorations(bool decorated) override { return w_.set_decorations(decorated); }
  Status set_outer_position(PhysicalPosition p) override {
    auto ok = w_.set_outer_position(p);
    w_.deliver(moved(p.x, p.y));
    return ok;
  }
  Status set_inner_size(PhysicalSize size) override {
    auto ok = w_.set_inner_size(size);
    w_.deliver(resized(size.width, size.height));
    return ok;
  }
  Status maximize() override { return w_.maximize(); }
  Status unmaximize() override { return w_.unmaximize(); }
  Status minimize() override { return w_.minimize(); }
  Status set_fullscreen(bool fullscreen) override { return w_.set_fullscreen(fullscreen); }
  Status show() override { return w_.show(); }
  Status hide() override { return w_.hide(); }
  Status set_focus() override { return w_.set_focus(); }
  Status close() override { return w_.close(); }
  void on_event(std::function<void(shell::Window&, const WindowEvent&)> handler) override {
    w_.on_event(std::move(handler));
  }

 private:
  FakeWindow& w_;
};

TEST_F(WindowStateServiceTest, MovesAndResizesCausedByARestoreAreNotRecorded) {
  write_state_file(file_with("main", {1000, 700, 300, 200, 1, 2, false, true, true, false}));
  launch();
  auto& main = open("main");
  ReportingWindow reporting(main);
  ASSERT_TRUE(service_->restore_state(reporting, WindowStateFlags::All));
  main.state().inner_size = {0, 0};  // so that the save keeps what the events recorded
  ASSERT_TRUE(save());
  EXPECT_EQ(saved().at("main"), (SavedWindowState{1000, 700, 300, 200, 1, 2, false, true, true, false}));

  // Outside a restore the same reports are recorded.
  ASSERT_TRUE(reporting.set_outer_position({10, 20}));
  ASSERT_TRUE(reporting.set_inner_size({0, 0}));
  main.state().outer_position = {10, 20};
  ASSERT_TRUE(save());
  EXPECT_EQ(saved().at("main"), (SavedWindowState{0, 0, 10, 20, 300, 200, false, true, true, false}));
}

TEST_F(WindowStateServiceTest, ResizesCountUnlessMinimizedOrMaximized) {
  struct Case {
    const char* name;
    bool minimized, maximized, decorated, resizable;
    bool recorded;
  };
  const Case cases[] = {
      {"normal", false, false, true, true, true},
      {"minimized", true, false, true, true, false},
      {"maximized", false, true, true, true, false},
      // Without decorations or resizing a window cannot be maximized by the user: its
      // reported state is not trusted.
      {"maximized but undecorated", false, true, false, true, true},
      {"maximized but fixed size", false, true, true, false, true},
  };
  launch();
  auto& main = open("main", 800, 600);
  uint32_t width = 800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main.state().minimized = c.minimized;
    main.state().maximized = c.maximized;
    main.state().decorated = c.decorated;
    main.state().resizable = c.resizable;
    main.deliver(resized(width + 1, 500));
    if (c.recorded) ++width;
    main.state() = {};
    main.state().inner_size = {0, 0};  // so that the save keeps the recorded size
    ASSERT_TRUE(save());
    EXPECT_EQ(saved().at("main").width, width);
  }
}

TEST_F(WindowStateServiceTest, MovesShiftThePlaceIntoPrevUnlessMinimized) {
  launch();
  auto& main = open("main", 800, 600, PhysicalPosition{5, 6});
  main.deliver(moved(50, 60));
  main.state().minimized = true;
  main.deliver(moved(-32000, -32000));
  main.state().minimized = false;
  main.deliver(moved(70, 80));
  main.state().outer_position = {70, 80};
  main.close();
  ASSERT_TRUE(save());
  const SavedWindowState record = saved().at("main");
  EXPECT_EQ((PhysicalPosition{record.prev_x, record.prev_y}), (PhysicalPosition{50, 60}));
  EXPECT_EQ((PhysicalPosition{record.x, record.y}), (PhysicalPosition{70, 80}));
}

TEST_F(WindowStateServiceTest, SavingAMinimizedWindowKeepsSizeAndPlaceAndRefreshesTheFlags) {
  launch();
  auto& main = open("main", 800, 600, PhysicalPosition{5, 6});
  auto& state = main.state();
  state.inner_size = {200, 100};
  state.outer_position = {-32000, -32000};
  state.minimized = true;
  state.fullscreen = true;
  state.decorated = false;
  state.visible = false;
  ASSERT_TRUE(save());
  EXPECT_EQ(saved().at("main"), (SavedWindowState{800, 600, 5, 6, 0, 0, false, false, false, true}));
}

TEST_F(WindowStateServiceTest, AZeroSizeAtSaveKeepsTheEarlierSize) {
  launch();
  auto& main = open("main", 800, 600);
  for (PhysicalSize size : {PhysicalSize{0, 0}, PhysicalSize{0, 400}, PhysicalSize{400, 0}}) {
    main.state().inner_size = size;
    ASSERT_TRUE(save());
    EXPECT_EQ(saved().at("main").width, 800u);
    EXPECT_EQ(saved().at("main").height, 600u);
  }
  main.deliver(resized(0, 0));  // a resize event is taken as it comes
  main.close();
  ASSERT_TRUE(save());
  EXPECT_EQ(saved().at("main").width, 0u);
}

TEST_F(WindowStateServiceTest, SignInPopupsAreNeverTracked) {
  write_state_file("{\n  \"signin-0\": [640, 480, 9, 9, 0, 0, false, true, true, false]\n}");
  launch();
  open("main");
  auto& popup = open("signin-0", 500, 600, PhysicalPosition{300, 300});
  auto& next = open("signin-1", 500, 600, PhysicalPosition{300, 300});
  for (auto* window : {&popup, &next}) {
    window->deliver(moved(400, 400));
    window->deliver(resized(640, 480));
    EXPECT_EQ(window->calls(), Calls{});
  }
  ASSERT_TRUE(save());
  ASSERT_TRUE(popup.close());
  ASSERT_TRUE(save());
  auto cache = saved();
  EXPECT_EQ(cache.size(), 2u);  // main, and the entry of an earlier launch as it was read
  EXPECT_EQ(cache.at("signin-0"), (SavedWindowState{640, 480, 9, 9, 0, 0, false, true, true, false}));
  EXPECT_FALSE(cache.contains("signin-1"));

  for (auto [label, tracked] : {std::pair{"signin-0", false},
                                {"signin-", false},
                                {"signin-x-y", false},
                                {"signin", true},
                                {"Signin-0", true},
                                {"signin_0", true},
                                {"main", true},
                                {"", true},
                                {"xsignin-0", true}}) {
    EXPECT_EQ(is_tracked_label(label), tracked) << label;
  }
}

TEST_F(WindowStateServiceTest, AMalformedFileIsIgnoredAndOverwrittenByTheNextSave) {
  write_state_file(
      R"({"main": {"width": 1000, "height": 700, "x": 300, "y": 200, "prev_x": 0,)"
      R"( "prev_y": 0, "maximized": false, "visible": true, "decorated": true}, "other": [1,1,1,1,1,1,true,true,true,true]})");
  launch();
  auto& main = open("main", 800, 600, PhysicalPosition{1, 2});
  EXPECT_EQ(main.calls(), (Calls{"show", "set_focus"}));
  ASSERT_TRUE(save());
  EXPECT_EQ(saved(), (WindowStateCache{{"main", {800, 600, 1, 2, 0, 0, false, true, true, false}}}));
}

TEST_F(WindowStateServiceTest, EntriesOfClosedWindowsAndEarlierLaunchesAreKept) {
  write_state_file(file_with("settings", {640, 480, 9, 9, 1, 1, false, true, true, false}));
  launch();
  open("main");
  auto& tool = open("tool", 300, 200);
  tool.deliver(resized(320, 240));
  tool.state().inner_size = {320, 240};
  ASSERT_TRUE(tool.close());
  ASSERT_TRUE(save());
  auto cache = saved();
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.at("tool").width, 320u);
  EXPECT_EQ(cache.at("settings").width, 640u);
}

TEST_F(WindowStateServiceTest, TheExitHookSaves) {
  launch();
  open("main", 1111, 666);
  EXPECT_EQ(runtime_->run({}), 0);
  EXPECT_EQ(saved().at("main").width, 1111u);
}

TEST_F(WindowStateServiceTest, ARestoreAtCreationOrASaveAtExitThatFailsIsLogged) {
  write_state_file(
      file_with("main", SavedWindowState{1000, 700, 300, 200, 120, 80, true, true, false, true}));
  launch();
  CapturedLog log;
  app().failures().fail_next("set_decorations", "no such luck");
  auto& main = open("main");
  main.failures().fail_next("is_visible", "window system gone");
  EXPECT_EQ(runtime_->run({}), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "window state: could not restore the window `main`: no such luck",
                             "window state: could not save the windows' places: window system gone"}));
}

TEST_F(WindowStateServiceTest, ASaveThatFailsWritesNothing) {
  write_state_file("{}");
  launch();
  auto& main = open("main");
  main.failures().fail_next("is_visible", "window system gone");
  auto status = save();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "window system gone");
  EXPECT_EQ(state_file(), "{}");

  // The configuration directory cannot be created: a file stands in its way.
  fs::remove_all(root_ / kIdentifier);
  std::ofstream(root_ / kIdentifier) << "x";
  EXPECT_FALSE(save());
}

TEST_F(WindowStateServiceTest, SaveCreatesTheMissingDirectories) {
  ::setenv("XDG_CONFIG_HOME", (root_ / "a" / "b").c_str(), 1);
  launch();
  open("main");
  // Through the lookup the shell's own close and quit handlers use.
  ASSERT_TRUE(save_window_state(app(), WindowStateFlags::All));
  EXPECT_TRUE(fs::exists(root_ / "a" / "b" / kIdentifier / ".window-state.json"));
}

TEST_F(WindowStateServiceTest, ExcludedExemptAndMappedLabels) {
  write_state_file(*serialize_window_states({{"editor", {500, 400, 7, 7, 0, 0, false, true, true, false}},
                                             {"fixed", {500, 400, 7, 7, 0, 0, false, true, true, false}}}));
  Settings settings = desktop_settings();
  settings.excluded_labels = {"scratch"};
  settings.skip_initial_restore = {"fixed"};
  settings.map_label = [](const std::string& label) {
    return label.starts_with("editor-") ? "editor" : label;
  };
  launch(settings);
  EXPECT_EQ(open("scratch").calls(), Calls{});
  EXPECT_EQ(open("fixed", 300, 200).calls(), Calls{});
  EXPECT_EQ(open("editor-1").calls(),
            (Calls{"set_decorations(true)", "set_outer_position(7,7)", "set_inner_size(500x400)",
                   "set_fullscreen(false)", "show", "set_focus"}));
  ASSERT_TRUE(save());
  auto cache = saved();
  EXPECT_FALSE(cache.contains("scratch"));
  EXPECT_FALSE(cache.contains("editor-1"));
  EXPECT_EQ(cache.at("fixed").width, 300u);
}

TEST_F(WindowStateServiceTest, PageCommandsAnswerAndRejectWithTheirTexts) {
  launch();
  open("main");
  struct Case {
    const char* command;
    bridge::Json args;
    bridge::Json result;  // when `rejection` is null
    const char* rejection;
  };
  const Case cases[] = {
      {"filename", bridge::Json::object(), ".window-state.json", nullptr},
      {"save_window_state", bridge::Json::object(), nullptr, nullptr},
      {"save_window_state", {{"flags", 63}}, nullptr, nullptr},
      {"save_window_state", {{"flags", 0}}, nullptr, nullptr},
      {"save_window_state", {{"flags", 64}}, nullptr, "Invalid state flags bits: 64"},
      {"save_window_state",
       {{"flags", -1}},
       nullptr,
       "invalid args `flags` for command `save_window_state`: expected an unsigned number"},
      {"save_window_state",
       {{"flags", 1.5}},
       nullptr,
       "invalid args `flags` for command `save_window_state`: expected an unsigned number"},
      {"restore_state", {{"label", "main"}}, nullptr, nullptr},
      {"restore_state", {{"label", "main"}, {"flags", 1}}, nullptr, nullptr},
      {"restore_state", {{"label", "main"}, {"flags", 100}}, nullptr, "Invalid state flags bits: 100"},
      {"restore_state", {{"label", "nowhere"}}, nullptr, "Couldn't find window with label: nowhere"},
      {"restore_state", bridge::Json::object(), nullptr, "command restore_state missing required key label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto result = call(app(), service_, c.command, c.args);
    if (c.rejection) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.rejection);
    } else {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(std::get<bridge::Json>(*result), c.result);
    }
  }
  EXPECT_TRUE(fs::exists(state_path()));
}

}  // namespace
}  // namespace corvane::window_state
