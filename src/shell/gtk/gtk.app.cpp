// The application, its event loop and the quit sequence on GTK.

#include <algorithm>

#include "config/window_icon.h"
#include "shell/accelerator.h"
#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void queue(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

namespace {

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  static_cast<GtkShellApp*>(data)->network_changed(available != FALSE);
}

}  // namespace

GtkShellApp::GtkShellApp(Builder builder, AppConfig config)
    : builder_(std::move(builder)), config_(std::move(config)), notifier_(config_.identifier) {
  engine_ = std::make_unique<Engine>(*this, config_, builder_);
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
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                        engine_->context(window_spec.settings.incognito), "user-content-manager",
                                        scripts.get(), "settings", settings.get(), nullptr));
  }

  auto owned = std::make_unique<GtkShellWindow>(*this, window_spec, view);
  GtkShellWindow* window = owned.get();
  windows_.push_back(std::move(owned));
  for (auto& service : builder_.services) service->window_created(*this, *window);

  if (request == nullptr) {
    std::string url = window_spec.settings.url;
    // A bare path names one of the shell's own local pages.
    if (!url.empty() && url.find(':') == std::string::npos) {
      url = "corvane://localhost/" + url.substr(url.find_first_not_of('/') == std::string::npos
                                                    ? url.size()
                                                    : url.find_first_not_of('/'));
    }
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

Status GtkShellApp::set_menu(const MenuBar& menu) {
  for (const auto& submenu : menu.submenus) {
    for (const auto& item : submenu.items) {
      if (!item.accelerator) continue;
      auto parsed = parse_accelerator(*item.accelerator);
      if (!parsed) return fail(parsed.error());
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(gtk_accelerator_string(*parsed).c_str(), &key, &mods);
      if (key == 0) return fail("the accelerator `" + *item.accelerator + "` names no key GTK knows");
    }
  }
  menu_ = menu;
  for (auto& w : windows_) w->install_menu(*menu_);
  return {};
}

void GtkShellApp::on_menu_event(std::function<void(App&, const std::string&)> handler) {
  menu_handlers_.push_back(std::move(handler));
}

void GtkShellApp::menu_item_chosen(const std::string& item_id) {
  auto handlers = menu_handlers_;
  for (auto& h : handlers) h(*this, item_id);
}

GtkShellWindow* GtkShellApp::active_window() {
  for (auto& w : windows_) {
    if (gtk_window_is_active(w->gtk_window())) return w.get();
  }
  return nullptr;
}

void GtkShellApp::perform(PredefinedItem item, GtkShellWindow& origin) {
  // Menu actions act on the window that is active, which is the one whose menu bar was
  // used unless the window system says otherwise.
  GtkShellWindow* target = active_window();
  if (target == nullptr) target = &origin;
  WebKitWebView* view = target->shell_webview().view();
  switch (item) {
    case PredefinedItem::Separator:
      break;
    case PredefinedItem::About: {
      gtk_show_about_dialog(target->gtk_window(), "program-name", config_.product_name.c_str(), "version",
                            config_.version.c_str(), "comments", config_.description.c_str(), nullptr);
      break;
    }
    case PredefinedItem::Hide:
      for (auto& w : windows_) gtk_window_iconify(w->gtk_window());
      break;
    case PredefinedItem::HideOthers:
      for (auto& w : windows_) {
        if (w.get() != target) gtk_window_iconify(w->gtk_window());
      }
      break;
    case PredefinedItem::ShowAll:
      for (auto& w : windows_) {
        gtk_window_deiconify(w->gtk_window());
        gtk_widget_show(GTK_WIDGET(w->gtk_window()));
      }
      break;
    case PredefinedItem::Quit:
      exit(0);
      break;
    case PredefinedItem::Undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::Cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedItem::ToggleFullScreen: {
      auto fullscreen = target->is_fullscreen();
      if (fullscreen) (void)target->set_fullscreen(!*fullscreen);
      break;
    }
    case PredefinedItem::Minimize:
      (void)target->minimize();
      break;
    case PredefinedItem::Maximize: {
      auto maximized = target->is_maximized();
      if (maximized) (void)(*maximized ? target->unmaximize() : target->maximize());
      break;
    }
    case PredefinedItem::CloseWindow:
      (void)target->close();
      break;
  }
}

Status GtkShellApp::run_on_main_thread(std::function<void()> task) {
  queue(std::move(task));
  return {};
}

Status GtkShellApp::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                     new std::function<void()>(std::move(task)), delete_task);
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

Result<std::vector<Monitor>> GtkShellApp::available_monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail("no display");
  return list_monitors(display);
}

Service* GtkShellApp::service(const std::string& name) {
  for (auto& s : builder_.services) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

void GtkShellApp::notify(const Notification& notification) { notifier_.show(notification); }

std::vector<Monitor> list_monitors(GdkDisplay* display) {
  std::vector<Monitor> out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    out.push_back(Monitor{model != nullptr ? model : "monitor-" + std::to_string(i),
                          {area.x * scale, area.y * scale},
                          {static_cast<uint32_t>(area.width * scale), static_cast<uint32_t>(area.height * scale)},
                          static_cast<double>(scale)});
  }
  return out;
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
  // Window positions can only be read and set on X11.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (GTK's X11 backend)");
  gtk::set_default_icon();

  auto app = std::make_unique<gtk::GtkShellApp>(std::move(builder), std::move(config));
  if (auto s = run_setup_steps(*app, app->builder()); !s) {
    app->destroy_all_windows();
    return fail(s.error());
  }
  return std::unique_ptr<Runtime>(std::make_unique<gtk::GtkRuntime>(std::move(app)));
}

}  // namespace corvane::shell
