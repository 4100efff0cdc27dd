// The application, its event loop and the quit sequence on GTK.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "config/window_icon.h"
#include "shell/gtk/gtk.shell.h"
#include "shell/start_url.h"
#include "shell/zoom.h"

namespace corvane::shell::gtk {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

}  // namespace

void queue(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task,
                  hand_over(std::make_unique<std::function<void()>>(std::move(task))),
                  destroy_notify<std::function<void()>>);
}

namespace {

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  static_cast<GtkShellApp*>(data)->network_changed(available != FALSE);
}

}  // namespace

GtkShellApp::GtkShellApp(Builder builder, AppConfig config, std::unique_ptr<AppRegistration> registration)
    : builder_(std::move(builder)),
      config_(std::move(config)),
      registration_(std::move(registration)),
      notifier_(registration_->primary()),
      downloads_(*this, builder_.downloads),
      zoom_level_(clamp_zoom(builder_.zoom.level)) {
  engine_ = std::make_unique<Engine>(*this, config_, builder_);
  registration_->on_reopen([this] {
    if (builder_.reopen) builder_.reopen(*this);
  });
}

GtkShellApp::~GtkShellApp() {
  if (!network_handlers_.empty()) g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
  destroy_all_windows();
}

Result<Window*> GtkShellApp::create_window(const WindowSpec& window_spec) {
  if (window(window_spec.settings.label) != nullptr) {
    return fail("a window labelled `" + window_spec.settings.label + "` already exists");
  }

  WebKitWebView* view = nullptr;
  auto* request = dynamic_cast<GtkEngineRequest*>(window_spec.engine_request.get());
  if (request != nullptr) {
    // Built on the opener's view: shares its web process, settings and script store and
    // gets a working window.opener. The engine loads the requested page into it.
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(request->opener));
    request->created = view;
  } else {
    GObjectPtr<WebKitUserContentManager> scripts(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine_->context(window_spec.settings.incognito),
                     "user-content-manager", scripts.get(), "settings", settings.get(), nullptr));
  }

  auto owned = std::make_unique<GtkShellWindow>(*this, window_spec, view);
  GtkShellWindow* window = owned.get();
  windows_.push_back(std::move(owned));
  for (auto& service : builder_.services) service->window_created(*this, *window);

  if (request == nullptr) {
    const std::string url = start_url(window_spec.settings.url);
    if (!url.empty()) (void)window->shell_webview().navigate(url);
  }
  if (window_spec.settings.visible && !window->waits_for_page()) {
    gtk_widget_show_all(GTK_WIDGET(window->gtk_window()));
    if (window_spec.settings.focus) gtk_window_present(window->gtk_window());
  }
  return window;
}

Window* GtkShellApp::window(const std::string& label) {
  for (auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

std::vector<Window*> GtkShellApp::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

GtkShellWebview* GtkShellApp::find_webview(WebKitWebView* view) {
  for (auto& w : windows_) {
    if (w->shell_webview().view() == view) return &w->shell_webview();
  }
  return nullptr;
}

Status GtkShellApp::run_on_main_thread(std::function<void()> task) {
  queue(std::move(task));
  return {};
}

Status GtkShellApp::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                     hand_over(std::make_unique<std::function<void()>>(std::move(task))),
                     destroy_notify<std::function<void()>>);
  return {};
}

void GtkShellApp::on_network_change(std::function<void(App&, bool)> handler) {
  if (network_handlers_.empty()) {
    g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed),
                     this);
  }
  network_handlers_.push_back(std::move(handler));
}

void GtkShellApp::network_changed(bool available) {
  auto handlers = network_handlers_;
  for (auto& handler : handlers) handler(*this, available);
}

void GtkShellApp::exit(int code) {
  queue([this, code] { begin_quit(code); });
}

void GtkShellApp::begin_quit(int code) {
  if (loop_.request_quit(*this, code)) gtk_main_quit();
}

int GtkShellApp::run(RunEventHandler handler) {
  loop_.start(*this, std::move(handler));
  // A setup that left no window has nothing to run for.
  if (windows_.empty()) begin_quit(0);
  if (loop_.running()) gtk_main();
  return loop_.finish(*this, builder_.services);
}

void GtkShellApp::window_destroyed(GtkShellWindow& window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == &window; });
  if (it == windows_.end()) return;
  graveyard_.push_back(std::move(*it));
  windows_.erase(it);
  queue([this] { graveyard_.clear(); });
  // Closing the last window quits the application.
  if (windows_.empty()) begin_quit(0);
}

void GtkShellApp::destroy_all_windows() {
  while (!windows_.empty()) {
    const bool running = loop_.set_running(false);  // no quit sequence for these
    gtk_widget_destroy(GTK_WIDGET(windows_.back()->gtk_window()));
    loop_.set_running(running);
  }
  graveyard_.clear();
}

Service* GtkShellApp::service(const std::string& name) {
  for (auto& s : builder_.services) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

void GtkShellApp::zoom_chosen(double level) {
  zoom_level_ = level;
  if (builder_.engine.trace_controls)
    log_line("controls", "zoom " + std::to_string(std::lround(level * 100)) + "%");
  if (builder_.zoom.changed) builder_.zoom.changed(level);
}

void GtkShellApp::notify(const Notification& notification) { notifier_.show(notification); }

void GtkShellApp::withdraw_notification(const std::string& id) { notifier_.withdraw(id); }

void GtkShellApp::set_badge(const AppBadge& badge) {
  emit_launcher_badge(notifier_.bus(), config_.identifier + ".desktop", badge);
}

// --- the runtime ---

namespace {

class GtkRuntime : public Runtime {
 public:
  explicit GtkRuntime(std::unique_ptr<GtkShellApp> app) : app_(std::move(app)) {}
  App& app() override { return *app_; }
  int run(RunEventHandler handler) override { return app_->run(std::move(handler)); }

 private:
  std::unique_ptr<GtkShellApp> app_;
};

// The running instance has been asked to show itself: this start has nothing left to do.
// Nothing of the shell has been built, so nothing needs tearing down.
[[noreturn]] void leave_to_running_instance() {
  std::fflush(stderr);
  std::_Exit(0);
}

// The icon at the sizes X11 takes (at most 512x512), scaled down from the full-size image
// at build time. Given the full-size image, GTK left out _NET_WM_ICON (too large for the
// property) and drew the legacy icon pixmap from the largest image it had: four megabytes
// of pixels read and an eight-megabyte shared-memory image, for a pixmap no window
// manager shows at that size.
void set_default_icon() {
  GList* icons = nullptr;
  for (const auto& image : window_icon_small_sizes()) {
    icons = g_list_append(icons,
                          gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.size,
                                                   image.size, image.size * 4, nullptr, nullptr));
  }
  if (icons == nullptr) return;
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

}  // namespace corvane::shell::gtk

namespace corvane::shell {

Result<std::unique_ptr<Runtime>> build_runtime(Builder builder, AppConfig config) {
  // Set before the bus connection's thread starts; said only by the instance that runs.
  const std::optional<std::string> renderer_off = gtk::choose_renderer();
  // A later start hands over and leaves before it opens the display or starts the engine.
  auto registration = std::make_unique<gtk::AppRegistration>(config.identifier);
  switch (registration->outcome()) {
    case InstanceOutcome::RunFirst:
      break;
    case InstanceOutcome::HandOver:
      registration->hand_over();
      gtk::leave_to_running_instance();
    case InstanceOutcome::AlreadyRunning:
      log_line("instance", config.product_name + " is already running (it holds " +
                               registration->lock_path() + "); this start ends");
      gtk::leave_to_running_instance();
    case InstanceOutcome::RunUnguarded:
      log_line("instance",
               "another start of " + config.product_name + " could not be told apart from this one");
      break;
  }
  if (renderer_off) {
    log_line("engine", "the DMA-BUF renderer is off (WEBKIT_DISABLE_DMABUF_RENDERER=1): " + *renderer_off);
  }

  // Window positions can only be read and set on X11.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (GTK's X11 backend)");
  gtk::set_default_icon();

  auto app =
      std::make_unique<gtk::GtkShellApp>(std::move(builder), std::move(config), std::move(registration));
  if (auto s = run_setup_steps(*app, app->builder()); !s) {
    app->destroy_all_windows();
    return fail(s.error());
  }
  return std::unique_ptr<Runtime>(std::make_unique<gtk::GtkRuntime>(std::move(app)));
}

}  // namespace corvane::shell
