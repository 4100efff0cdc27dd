// The application, its event loop and the quit sequence on AppKit.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.nsapplication.h"
#include "shell/cocoa/cocoa.nsprocessinfo.h"
#include "shell/cocoa/cocoa.nsscreen.h"
#include "shell/cocoa/cocoa.nswindow.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkscriptmessage.h"
#include "shell/cocoa/cocoa.wkwebview.h"
#include "shell/start_url.h"
#include "shell/zoom.h"

namespace corvane::shell::cocoa {

namespace {

void run_task(void* data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  AutoreleasePool pool;
  (*task)();
}

// Runs `task` on the main thread from the event loop, never inline.
void queue(std::function<void()> task) {
  dispatch_async_f(dispatch_get_main_queue(), new std::function<void()>(std::move(task)), run_task);
}

}  // namespace

CocoaApp::CocoaApp(Builder builder, AppConfig config)
    : builder_(std::move(builder)),
      config_(std::move(config)),
      zoom_level_(clamp_zoom(builder_.zoom.level)),
      downloads_(*this),
      notifications_(*this) {
  app_delegate_ = make_instance(app_delegate_class(), this);
  script_message_handler_ = make_instance(script_message_handler_class(), this);
  scheme_handler_ = make_instance(scheme_handler_class(), this);
  menu_target_ = make_instance(menu_target_class(), this);
  id app = NSApplication_shared();
  NSApplication_set_regular_activation_policy(app);
  NSApplication_set_delegate(app, app_delegate_.get());
  NSWindow_disallow_automatic_tabbing();
  // What counts as the user's action in a window: a button or key that went down in it.
  input_monitor_ = std::make_unique<InputEventMonitor>([this](id ns_window) {
    for (const auto& window : windows_) {
      if (window->ns_window() == ns_window) window->input_seen();
    }
  });
  install_controls();
}

CocoaApp::~CocoaApp() {
  input_monitor_.reset();
  network_monitor_.reset();
  remove_controls();
  destroy_all_windows();
  NSApplication_set_delegate(NSApplication_shared(), nullptr);
  set_owner(app_delegate_.get(), nullptr);
  set_owner(scheme_handler_.get(), nullptr);
  set_owner(menu_target_.get(), nullptr);
  set_owner(script_message_handler_.get(), nullptr);
}

Retained CocoaApp::make_configuration(const WindowSpec& window_spec) {
  Retained configuration = WKWebViewConfiguration_create();
  // Website data (cookies, storage, caches) persists in the system's store for this
  // application unless the window is incognito.
  WKWebViewConfiguration_set_data_store(configuration.get(), !window_spec.settings.incognito);
  for (const auto& [scheme, handler] : builder_.schemes) {
    WKWebViewConfiguration_set_url_scheme_handler(configuration.get(), scheme_handler_.get(), scheme);
  }
  // Every window.open reaches the new-window policy, as on Linux: WebKit's own popup
  // blocker would refuse a sign-in popup opened after an await in a click handler. Only
  // what leaves the shell needs the user's action, which the webview judges by the
  // window's input events.
  WKWebViewConfiguration_allow_script_windows(configuration.get(), true);
  WKWebViewConfiguration_set_javascript_enabled(configuration.get(),
                                                !window_spec.settings.javascript_disabled);
  return configuration;
}

void CocoaApp::add_scripts(id configuration, const WindowSpec& window_spec) {
  // Each view gets a script store of its own, a popup included: the configuration WebKit
  // hands over for a popup carries its opener's store, and the popup's own scripts must
  // not run in the opener.
  Retained controller = WKUserContentController_create();
  for (const auto& script : builder_.init_scripts) {
    WKUserContentController_add_script(controller.get(), script.source, script.main_frame_only);
  }
  for (const auto& script : window_spec.init_scripts) {
    WKUserContentController_add_script(controller.get(), script.source, script.main_frame_only);
  }
  // Every frame sees the window's channels; what arrives names the frame that sent it.
  for (const auto& [name, handler] : window_spec.page_channels) {
    WKUserContentController_add_script_message_handler(controller.get(), script_message_handler_.get(), name);
  }
  WKWebViewConfiguration_set_user_content_controller(configuration, controller.get());
}

void CocoaApp::script_message(id message) {
  CocoaWebview* webview = find_webview(WKScriptMessage_web_view(message));
  PageMessage posted;
  if (webview == nullptr || !WKScriptMessage_text(message, posted.body)) return;
  posted.main_frame = WKScriptMessage_from_main_frame(message);
  posted.frame_url = WKScriptMessage_origin(message);
  webview->page_message(WKScriptMessage_name(message), posted);
}

void CocoaApp::notify(const Notification& notification) { notifications_.show(notification); }

void CocoaApp::withdraw_notification(const std::string& id) { notifications_.withdraw(id); }

void CocoaApp::notification_permission(bool ask, std::function<void(NotificationPermission)> answer) {
  notifications_.permission(ask, std::move(answer));
}

void CocoaApp::set_badge(const AppBadge& badge) {
  switch (badge.kind) {
    case AppBadge::Kind::Count:
      return NSApplication_set_badge_label(NSApplication_shared(), std::to_string(badge.count));
    case AppBadge::Kind::Dot:
      return NSApplication_set_badge_label(NSApplication_shared(), "\u2022");
    case AppBadge::Kind::Hidden:
      break;
  }
  NSApplication_set_badge_label(NSApplication_shared(), "");
}

Result<Window*> CocoaApp::create_window(const WindowSpec& window_spec) {
  if (window(window_spec.settings.label) != nullptr) {
    return fail("a window labelled `" + window_spec.settings.label + "` already exists");
  }
  // WKWebView paints its page opaque whatever the window does, so a transparent window
  // would only clear the frame around it.
  if (window_spec.settings.transparent) {
    return fail("the window `" + window_spec.settings.label + "` cannot be transparent on macOS");
  }
  AutoreleasePool pool;
  auto* request = dynamic_cast<CocoaEngineRequest*>(window_spec.engine_request.get());
  if (window_spec.engine_request != nullptr && request == nullptr) {
    return fail("the window-open request for `" + window_spec.settings.label +
                "` did not come from this shell");
  }
  Retained own_configuration;
  id configuration = nullptr;
  if (request != nullptr) {
    // Built on the configuration WebKit handed over: that is what gives the popup its
    // window.opener and shares the opener's process and data store. WebKit loads the
    // requested page into it.
    configuration = request->configuration;
  } else {
    own_configuration = make_configuration(window_spec);
    configuration = own_configuration.get();
  }
  const std::string url = request != nullptr ? std::string() : start_url(window_spec.settings.url);
  if (!url.empty() && NSURL_from(url) == nullptr) {
    return fail("the start page `" + window_spec.settings.url + "` of `" + window_spec.settings.label +
                "` is not a URL");
  }
  add_scripts(configuration, window_spec);

  auto owned = std::make_unique<CocoaWindow>(*this, window_spec, configuration);
  CocoaWindow* window = owned.get();
  windows_.push_back(std::move(owned));
  if (request != nullptr) request->created = window->cocoa_webview().view();
  prepare_controls(window->cocoa_webview().view());
  for (auto& service : builder_.services) service->window_created(*this, *window);

  if (!url.empty()) WKWebView_load_url(window->cocoa_webview().view(), url);
  window->present_initially();
  return window;
}

Window* CocoaApp::window(const std::string& label) {
  for (auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

std::vector<Window*> CocoaApp::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

CocoaWebview* CocoaApp::find_webview(id view) {
  for (auto& w : windows_) {
    if (w->cocoa_webview().view() == view) return &w->cocoa_webview();
  }
  return nullptr;
}

void CocoaApp::on_menu_event(std::function<void(App&, const std::string&)> handler) {
  menu_handlers_.push_back(std::move(handler));
}

void CocoaApp::menu_item_chosen(NSInteger index) {
  if (index < 0 || static_cast<size_t>(index) >= menu_item_ids_.size()) return;
  const std::string item_id = menu_item_ids_[static_cast<size_t>(index)];
  auto handlers = menu_handlers_;
  for (auto& h : handlers) h(*this, item_id);
}

Status CocoaApp::run_on_main_thread(std::function<void()> task) {
  queue(std::move(task));
  return {};
}

Status CocoaApp::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
  dispatch_after_f(dispatch_time(DISPATCH_TIME_NOW, nanoseconds), dispatch_get_main_queue(),
                   new std::function<void()>(std::move(task)), run_task);
  return {};
}

void CocoaApp::on_network_change(std::function<void(App&, bool)> handler) {
  if (!network_monitor_) {
    network_monitor_ = std::make_unique<NetworkMonitor>([this](bool available) {
      auto handlers = network_handlers_;
      for (auto& h : handlers) h(*this, available);
    });
  }
  network_handlers_.push_back(std::move(handler));
}

void CocoaApp::exit(int code) {
  queue([this, code] { begin_quit(code); });
}

void CocoaApp::begin_quit(int code) {
  AutoreleasePool pool;
  if (loop_.request_quit(*this, code)) NSApplication_stop(NSApplication_shared());
}

NSUInteger CocoaApp::should_terminate() {
  // Quit from the menu or the Dock, or a logout, restart or shutdown, which waits for the
  // answer. The quit sequence runs from the event loop (AppKit keeps it turning until
  // the reply), then the answer: a "no" would cancel the user's logout.
  queue([this] {
    NSApplication_reply_to_terminate(NSApplication_shared(), loop_.quit_for_system(*this, builder_.services));
  });
  return kTerminateLater;
}

void CocoaApp::will_terminate() {
  // After a "yes" AppKit ends the process with exit(), whose static destructors must not
  // run while a detached thread of the HTTP client may still be alive. The quit sequence
  // has run (finish does nothing twice): leave right here, as run() would have.
  const int code = loop_.finish(*this, builder_.services);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

int CocoaApp::run(RunEventHandler handler) {
  {
    AutoreleasePool pool;
    loop_.start(*this, std::move(handler));
  }
  // A setup that left no window has nothing to run for.
  if (windows_.empty()) begin_quit(0);
  if (loop_.running()) {
    id app = NSApplication_shared();
    NSApplication_activate(app);
    NSApplication_run(app);
  }
  AutoreleasePool pool;
  return loop_.finish(*this, builder_.services);
}

void CocoaApp::window_destroyed(CocoaWindow& window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == &window; });
  if (it == windows_.end()) return;
  graveyard_.push_back(std::move(*it));
  windows_.erase(it);
  queue([this] { graveyard_.clear(); });
}

void CocoaApp::destroy_all_windows() {
  AutoreleasePool pool;
  windows_.clear();
  graveyard_.clear();
}

Result<std::vector<Monitor>> CocoaApp::available_monitors() const {
  AutoreleasePool pool;
  return list_monitors();
}

Service* CocoaApp::service(const std::string& name) {
  for (auto& s : builder_.services) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

// --- the runtime ---

namespace {

class CocoaRuntime : public Runtime {
 public:
  explicit CocoaRuntime(std::unique_ptr<CocoaApp> app) : app_(std::move(app)) {}
  App& app() override { return *app_; }
  int run(RunEventHandler handler) override { return app_->run(std::move(handler)); }

 private:
  std::unique_ptr<CocoaApp> app_;
};

// Engine settings that test builds use on Linux; WKWebView offers no public way to apply
// them, so asking for one is an error rather than a setting silently dropped.
Status check_engine_options(const EngineOptions& options) {
  if (options.proxy) return fail("a proxy for the web engine cannot be set on macOS");
  if (options.extra_ca_file)
    return fail("an extra trusted certificate for the web engine cannot be set on macOS");
  if (options.mock_capture_devices) return fail("mock capture devices are not available on macOS");
  return {};
}

// WebKit asks the delegate about camera and microphone from macOS 12 on; before that it
// asks the user itself.
void report_media_capture_support() {
  if (NSProcessInfo_is_at_least(12, 0)) return;
  std::fputs(
      "shell: on macOS 11 the system asks the user for camera and microphone access itself; the shell's "
      "permission policy applies from macOS 12 on\n",
      stderr);
}

}  // namespace

}  // namespace corvane::shell::cocoa

namespace corvane::shell {

Result<std::unique_ptr<Runtime>> build_runtime(Builder builder, AppConfig config) {
  if (auto s = cocoa::check_engine_options(builder.engine); !s) return fail(s.error());
  cocoa::AutoreleasePool pool;
  cocoa::report_media_capture_support();
  auto app = std::make_unique<cocoa::CocoaApp>(std::move(builder), std::move(config));
  if (auto s = run_setup_steps(*app, app->builder()); !s) {
    app->destroy_all_windows();
    return fail(s.error());
  }
  return std::unique_ptr<Runtime>(std::make_unique<cocoa::CocoaRuntime>(std::move(app)));
}

}  // namespace corvane::shell
