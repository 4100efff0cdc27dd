#pragma once
// A display-free window and webview shell for tests. It implements App, Window, Webview and
// Runtime over plain records: geometry and monitors are scripted, every call is recorded,
// main-thread tasks wait in a queue until the test runs them, any call can be made to fail
// once, and the test plays the engine (navigations, window-open and permission requests)
// and the window system (window events).

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/download_tracker.h"
#include "shell/runtime.h"
#include "shell/scheme_dispatch.h"

namespace corvane::fake {

// Calls named here fail once with the given message ("set_inner_size", "create_window", ...).
class FailureInjector {
 public:
  void fail_next(const std::string& call, std::string message);
  // The injected failure for `call`, consumed; nullopt when the call goes through.
  std::optional<std::string> take(const std::string& call);

 private:
  std::mutex mutex_;
  std::multimap<std::string, std::string> pending_;
};

class FakeApp;
class FakeWindow;
class FakeRuntime;

struct FakeShellOptions {
  std::vector<shell::Monitor> monitors{};  // empty: one 1920x1200 monitor at (0, 0), scale 1
  // Called with the application before any service or the setup step runs (to inject
  // failures, set monitors or keep a handle that outlives a failed build).
  std::function<void(std::shared_ptr<FakeApp>)> on_app_created{};
};

// The engine state of a window-open request: it names the opening webview.
class FakeEngineRequest : public shell::EngineRequest {
 public:
  explicit FakeEngineRequest(std::string opener) : opener_label(std::move(opener)) {}
  std::string opener_label;
};

class FakeWebview : public shell::Webview {
 public:
  FakeWebview(FakeWindow& window, const shell::WindowSpec& window_spec,
              std::vector<shell::InitScript> scripts);

  const std::string& label() const override { return label_; }
  shell::Window& window() override;
  Result<std::string> url() const override;
  std::optional<std::string> opener_url() const override { return opener_url_; }
  // Records the call, then loads like the engine: asks the navigation policy and commits
  // the URL when it allows it.
  Status navigate(const std::string& url) override;
  Status eval(const std::string& script) override;
  Result<shell::PhysicalPosition> position() const override;
  Result<shell::PhysicalSize> size() const override;

  // --- the test plays the engine ---
  // A navigation the page starts (link, redirect, location change, frame): the policy
  // decides; an allowed one is committed (and reported as committed). Returns whether it
  // proceeded.
  bool start_navigation(const std::string& url, bool user_gesture = false);
  // A load that failed; returns the handler's answer (false without a handler).
  bool fail_load(const shell::LoadFailure& failure);
  // From now on every allowed navigation whose URL starts with `prefix` fails with `reason`
  // instead of committing, as when a server cannot be reached; nullopt lets them through.
  void fail_loads(std::string prefix, std::optional<shell::LoadFailureReason> reason);
  // The web content process ended without the shell asking: the window's handler is told,
  // or, without one, the page reloads as on every backend.
  void end_web_process(shell::WebProcessEnd end);
  // Sets the last committed URL directly (no policy); a new page load.
  void commit(const std::string& url) {
    url_ = url;
    ++page_loads_;
  }
  // A window-open request from the page. Without a policy it is refused. A created popup
  // then loads `url` like the engine does (through the popup's navigation policy). The
  // request's context is filled in as the engine would (this page load); only
  // `features.context.user_gesture` is the test's.
  shell::NewWindowResponse request_new_window(const std::string& url, shell::NewWindowFeatures features = {});
  // A permission request; without a policy media capture is granted.
  shell::PermissionDecision request_permission(shell::PermissionKind kind);
  // A page script posts `body` to the window's page channel `channel` from a frame the
  // engine reports as given; a channel the window does not have drops it.
  void post_page_message(const std::string& channel, const std::string& body, bool main_frame,
                         const std::string& frame_url);
  // A download from this webview, as the engine reports it to the application's download
  // tracker: Started with this page's committed URL and page load, the gesture as given.
  // Returns the download's id and the file the listener named ("" when it refused).
  std::pair<uint64_t, std::string> start_download(const std::string& url, const std::string& suggested_name,
                                                  bool user_gesture,
                                                  std::optional<uint64_t> expected_length = std::nullopt);
  // Progress of download `id`: `received` bytes so far. Returns whether the listener
  // cancelled it.
  bool download_progress(uint64_t id, uint64_t received);
  // Finished, or Failed with the engine's `error` (cancelled when `cancelled`).
  void end_download(uint64_t id, std::optional<std::string> error = std::nullopt, bool cancelled = false);

  // --- what the shell was told ---
  const std::vector<std::string>& navigations() const { return navigations_; }
  const std::vector<std::string>& evals() const { return evals_; }
  // How often the page was reloaded after its web content process ended.
  int reloads() const { return reloads_; }
  const std::vector<shell::InitScript>& init_scripts() const { return init_scripts_; }
  const std::optional<std::string>& user_agent() const { return user_agent_; }
  bool has_navigation_policy() const { return static_cast<bool>(navigation_policy_); }
  bool has_new_window_policy() const { return static_cast<bool>(new_window_policy_); }
  bool has_permission_policy() const { return static_cast<bool>(permission_policy_); }
  // The label of the webview whose window-open request built this one, if any.
  const std::optional<std::string>& opener() const { return opener_; }
  // The URL the window was created with (settings.url).
  const std::string& initial_url() const { return initial_url_; }

 private:
  FakeWindow& window_;
  std::string label_;
  std::optional<std::string> url_;
  uint64_t page_loads_ = 0;
  std::string initial_url_;
  std::vector<std::string> navigations_;
  std::vector<std::string> evals_;
  int reloads_ = 0;
  std::vector<shell::InitScript> init_scripts_;
  std::optional<std::string> user_agent_;
  std::optional<std::string> opener_;
  std::optional<std::string> opener_url_;
  shell::NavigationPolicy navigation_policy_;
  shell::NewWindowPolicy new_window_policy_;
  shell::PermissionPolicy permission_policy_;
  std::string failing_prefix_;
  std::optional<shell::LoadFailureReason> failing_reason_;
  shell::LoadCommittedHandler load_committed_handler_;
  std::map<std::string, shell::PageChannelHandler> page_channels_;
  shell::LoadFailedHandler load_failed_handler_;
  shell::WebProcessGoneHandler web_process_gone_handler_;
};

// The window's state as the window system would report it; tests set it freely.
struct FakeWindowState {
  double scale_factor = 1.0;
  shell::PhysicalSize inner_size{800, 600};
  shell::PhysicalSize outer_size{800, 628};  // inner plus a 28 px title bar by default
  shell::PhysicalPosition inner_position{0, 28};
  shell::PhysicalPosition outer_position{0, 0};
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool visible = true;
  bool resizable = true;
  bool focused = false;
  std::string title;
};

class FakeWindow : public shell::Window {
 public:
  FakeWindow(FakeApp& app, const shell::WindowSpec& window_spec, std::vector<shell::InitScript> scripts);

  const std::string& label() const override { return label_; }
  shell::Webview* webview() override { return webview_.get(); }

  Result<double> scale_factor() const override;
  Result<shell::PhysicalSize> inner_size() const override;
  Result<shell::PhysicalSize> outer_size() const override;
  Result<shell::PhysicalPosition> inner_position() const override;
  Result<shell::PhysicalPosition> outer_position() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_focused() const override;
  Result<std::string> title() const override;
  Result<std::vector<shell::Monitor>> available_monitors() const override;
  Result<std::optional<shell::Monitor>> current_monitor() const override;

  Status set_title(const std::string& title) override;
  Status set_decorations(bool decorated) override;
  Status set_outer_position(shell::PhysicalPosition position) override;
  Status set_inner_size(shell::PhysicalSize size) override;
  Status maximize() override;
  Status unmaximize() override;
  Status minimize() override;
  Status set_fullscreen(bool fullscreen) override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  // Raises CloseRequested, then destroys the window (Destroyed); the last window closing
  // asks the application to quit with 0.
  Status close() override;

  void on_event(std::function<void(shell::Window&, const shell::WindowEvent&)> handler) override;

  // --- test controls ---
  FakeWebview& fake_webview() { return *webview_; }
  FakeWindowState& state() { return state_; }
  const FakeWindowState& state() const { return state_; }
  // The settings the window was created from.
  const shell::WindowSpec& window_spec() const { return spec_; }
  // Every setter and close, in order: "set_inner_size(1440x900)", "maximize", "close", ...
  const std::vector<std::string>& calls() const { return calls_; }
  FailureInjector& failures() { return failures_; }
  bool destroyed() const { return destroyed_; }
  // Delivers `event` to this window's handlers, then to the application's listener.
  void deliver(const shell::WindowEvent& event);

 private:
  friend class FakeApp;
  friend class FakeWebview;
  // Records `call` and returns an injected failure for `name` (window first, then app-wide).
  Status enter(const std::string& name, std::string call);
  Status query(const std::string& name) const;

  FakeApp& app_;
  std::string label_;
  shell::WindowSpec spec_;
  FakeWindowState state_;
  std::unique_ptr<FakeWebview> webview_;
  std::vector<std::string> calls_;
  mutable FailureInjector failures_;
  std::vector<std::function<void(shell::Window&, const shell::WindowEvent&)>> handlers_;
  bool destroyed_ = false;
};

class FakeApp : public shell::App {
 public:
  FakeApp(shell::Builder builder, AppConfig config);

  const AppConfig& config() const override { return config_; }
  Result<shell::Window*> create_window(const shell::WindowSpec& window_spec) override;
  shell::Window* window(const std::string& label) override;
  std::vector<shell::Window*> windows() override;
  Status set_menu(const shell::MenuBar& menu) override;
  void on_menu_event(std::function<void(shell::App&, const std::string&)> handler) override;
  Status run_on_main_thread(std::function<void()> task) override;
  // Kept with its delay until the test runs it (run_delayed_tasks); time does not pass.
  Status run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void on_network_change(std::function<void(shell::App&, bool)> handler) override;
  void exit(int code) override;
  Result<std::vector<shell::Monitor>> available_monitors() const override;
  shell::Service* service(const std::string& name) override;
  // Recorded, not shown.
  void notify(const shell::Notification& notification) override { notifications_.push_back(notification); }
  void withdraw_notification(const std::string& id) override { withdrawn_.push_back(id); }
  // Answers with what the test set (set_notification_permission), and records whether
  // the user would have been asked.
  void notification_permission(bool ask, std::function<void(shell::NotificationPermission)> answer) override {
    permission_asks_.push_back(ask);
    answer(notification_permission_);
  }
  void set_badge(const shell::AppBadge& badge) override { badges_.push_back(badge); }

  // --- test controls ---
  FakeWindow* fake_window(const std::string& label);
  // Windows already destroyed, kept so that tests can still look at them.
  const std::vector<std::unique_ptr<FakeWindow>>& closed_windows() const { return closed_; }
  // Every window ever created, by label, in creation order.
  const std::vector<std::string>& created_labels() const { return created_labels_; }
  void set_monitors(std::vector<shell::Monitor> monitors) { monitors_ = std::move(monitors); }
  const std::vector<shell::Monitor>& monitors() const { return monitors_; }
  // App-wide injection: also consulted by every window's calls.
  FailureInjector& failures() { return failures_; }

  // The installed menu, if any, and choosing one of its custom items.
  const std::optional<shell::MenuBar>& menu() const { return menu_; }
  int menu_installs() const { return menu_installs_; }
  void choose_menu_item(const std::string& item_id);

  // Delivers a window event as the window system would.
  void emit(shell::Window& window, const shell::WindowEvent& event);

  // Runs the queued main-thread tasks (also those queued while running); returns how many.
  size_t run_pending_tasks();
  size_t pending_tasks() const;
  // The delays of the tasks waiting for their time, in the order they were queued.
  std::vector<std::chrono::milliseconds> delayed_task_delays() const;
  // Runs the delayed tasks queued so far as if their time had come; returns how many.
  size_t run_delayed_tasks();
  // The system reports the network (un)available.
  void report_network(bool available);

  // The application's quit request, if any, not yet handled by the loop.
  std::optional<int> requested_exit() const { return requested_exit_; }

  // Answers a request for one of the registered schemes as a backend does, through the
  // shell's scheme dispatch, running main-thread tasks while waiting for an asynchronous
  // answer (up to 5 s). A handler that lets the request go unanswered fails it.
  Result<shell::SchemeAnswer> fetch_scheme(const std::string& uri, const std::string& webview_label,
                                           const std::string& method = "GET");

  const shell::Builder& builder() const { return builder_; }
  const std::vector<shell::Notification>& notifications() const { return notifications_; }
  const std::vector<std::string>& withdrawn_notifications() const { return withdrawn_; }
  void set_notification_permission(shell::NotificationPermission permission) {
    notification_permission_ = permission;
  }
  const std::vector<bool>& permission_asks() const { return permission_asks_; }
  const std::vector<shell::AppBadge>& badges() const { return badges_; }

 private:
  friend class FakeWebview;
  friend class FakeWindow;
  friend class FakeRuntime;
  friend Result<std::unique_ptr<FakeRuntime>> build_fake_runtime(shell::Builder, AppConfig, FakeShellOptions);
  void window_destroyed(FakeWindow& window);

  shell::Builder builder_;
  AppConfig config_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  std::vector<std::unique_ptr<FakeWindow>> closed_;
  std::vector<std::string> created_labels_;
  std::vector<shell::Monitor> monitors_;
  mutable FailureInjector failures_;
  std::optional<shell::MenuBar> menu_;
  int menu_installs_ = 0;
  std::vector<std::function<void(shell::App&, const std::string&)>> menu_handlers_;
  mutable std::mutex task_mutex_;
  std::condition_variable task_cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed_tasks_;
  std::vector<std::function<void(shell::App&, bool)>> network_handlers_;
  std::optional<int> requested_exit_;
  std::vector<shell::Notification> notifications_;
  shell::DownloadTracker downloads_{*this, builder_.downloads};
  std::vector<std::string> withdrawn_;
  shell::NotificationPermission notification_permission_ = shell::NotificationPermission::Default;
  std::vector<bool> permission_asks_;
  std::vector<shell::AppBadge> badges_;
};

// The event loop of the fake: run() sends Ready, then runs queued tasks until a quit is
// requested (app.exit, or the last window closing) or nothing is left to do (which ends
// like a quit with 0). The quit sequence: ExitRequested (preventable), then the services'
// exit hooks, then Exit; run() returns the exit code.
class FakeRuntime : public shell::Runtime {
 public:
  explicit FakeRuntime(std::shared_ptr<FakeApp> app) : app_(std::move(app)) {}
  shell::App& app() override { return *app_; }
  FakeApp& fake_app() { return *app_; }
  std::shared_ptr<FakeApp> shared_app() { return app_; }
  int run(shell::RunEventHandler handler) override;
  // Run events delivered so far, in order.
  const std::vector<shell::RunEventKind>& run_events() const { return run_events_; }

 private:
  std::shared_ptr<FakeApp> app_;
  std::vector<shell::RunEventKind> run_events_;
};

// Builds like the real backend: services' setup in registration order, then the setup
// step; a failure of either is returned and every window created so far is destroyed.
Result<std::unique_ptr<FakeRuntime>> build_fake_runtime(shell::Builder builder, AppConfig config,
                                                        FakeShellOptions options = {});

}  // namespace corvane::fake
