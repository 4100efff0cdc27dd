#pragma once
// The application: windows, services, managed state, the event loop.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/result.h"
#include "shell/app_badge.h"
#include "shell/downloads.h"
#include "shell/engine_options.h"
#include "shell/events.h"
#include "shell/menu.h"
#include "shell/notification.h"
#include "shell/window.h"
#include "shell/window_spec.h"

namespace corvane {
struct AppConfig;
}

namespace corvane::shell {

class App;

// A service registered at startup. Hooks run on the main thread.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string name() const = 0;
  // Once, before the setup step; a failure stops the startup.
  virtual Status setup(App&) { return {}; }
  // Every window the shell creates, main window and popups alike.
  virtual void window_created(App&, Window&) {}
  // When the event loop ends, before the process exits.
  virtual void exit(App&) {}
};

// A request for one of the shell's own URL schemes. It names the webview that sent it.
// The shell never reads a request's body: the engine cannot hand over every body a page
// can send, and none of the schemes takes one.
struct SchemeRequest {
  std::string uri;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string webview_label;  // empty when the sender is not one of our webviews
  std::string window_label;
  std::string page_url;  // the sender's last committed URL; empty when unknown
};

struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers a scheme request; callable once, from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(const SchemeRequest&, SchemeResponder)>;

// The answer that refuses a request to `scheme` from its method alone: the content schemes
// (local pages, local files) serve files, so anything but GET and HEAD is answered 405.
std::optional<SchemeResponse> refuse_by_method(std::string_view scheme, std::string_view method);

class App {
 public:
  virtual ~App() = default;

  virtual const AppConfig& config() const = 0;

  // Builds a window with its webview; returns it (owned by the app until destroyed).
  virtual Result<Window*> create_window(const WindowSpec& window_spec) = 0;
  virtual Window* window(const std::string& label) = 0;
  virtual std::vector<Window*> windows() = 0;

  virtual Status set_menu(const MenuBar& menu) = 0;
  virtual void on_menu_event(std::function<void(App&, const std::string& item_id)> handler) = 0;

  // Queues `task` on the main thread's event loop; callable from any thread.
  virtual Status run_on_main_thread(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed; callable from any thread.
  virtual Status run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Tells `handler`, on the main thread, each time the system reports whether a network is
  // available. A backend without such a monitor reports nothing.
  virtual void on_network_change(std::function<void(App&, bool available)> handler) { (void)handler; }
  // Starts the quit sequence: ExitRequested (which may be prevented), then Exit.
  virtual void exit(int code) = 0;

  virtual Result<std::vector<Monitor>> available_monitors() const = 0;

  // Type-keyed managed state: one instance per type. `manage` keeps an existing one.
  template <typename T>
  std::shared_ptr<T> manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    auto [it, inserted] = state_.emplace(std::type_index(typeid(T)), value);
    return std::static_pointer_cast<T>(it->second);
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Services by name, in registration order.
  virtual Service* service(const std::string& name) = 0;

  // Shows a desktop notification; never blocks. A backend or session without a
  // notification service shows nothing.
  virtual void notify(const Notification&) {}
  // Takes away the notification shown under `id`, if it is still there.
  virtual void withdraw_notification(const std::string& id) { (void)id; }
  // Tells `answer`, on the main thread, whether the system lets the application show
  // notifications; asks the user first when `ask` and the user has not been asked yet.
  // Where the engine shows page notifications itself (GTK) the pages never ask this.
  virtual void notification_permission(bool ask, std::function<void(NotificationPermission)> answer) {
    (void)ask;
    answer(NotificationPermission::Denied);
  }
  // Shows `badge` on the application's icon; a backend or desktop without badges shows
  // nothing.
  virtual void set_badge(const AppBadge& badge) { (void)badge; }

 private:
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

using SetupStep = std::function<Status(App&)>;
// Sees the events of every window, after the window's own handlers.
using WindowEventListener = std::function<void(App&, Window&, const WindowEvent&)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;

// The page zoom every webview starts at, and who hears of each level the user picks.
struct ZoomMemory {
  double level = 1.0;
  std::function<void(double level)> changed;
};

// Assembles the application; a backend turns it into a running App.
struct Builder {
  std::vector<std::shared_ptr<Service>> services;
  SetupStep setup;
  WindowEventListener window_listener;
  // Every download of every webview.
  DownloadListener downloads;
  // The shell's own URL schemes (local pages, local files, the page bridge).
  std::map<std::string, SchemeHandler> schemes;
  // Scripts every webview gets (the page bridge, service scripts).
  std::vector<InitScript> init_scripts;
  // Test-only engine settings; the shipped binary keeps the defaults.
  EngineOptions engine;
  ZoomMemory zoom;
  // Another start of the application asked this one to show itself (the system's reopen
  // on macOS): the main window is brought to the front, or built again if it was closed.
  std::function<void(App&)> reopen;

  Builder& service(std::shared_ptr<Service> s) {
    services.push_back(std::move(s));
    return *this;
  }
};

}  // namespace corvane::shell
