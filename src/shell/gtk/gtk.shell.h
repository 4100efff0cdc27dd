#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the window and webview shell. Internal to the
// backend: the rest of the program sees only the interfaces in src/shell.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/controls.h"
#include "shell/download_tracker.h"
#include "shell/navigation_gestures.h"
#include "shell/run_loop.h"
#include "shell/runtime.h"
#include "shell/single_instance.h"

namespace corvane::shell::gtk {

// Owns one reference of a GObject.
template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// Objects handed to GLib as a callback's data: `hand_over` gives up ownership, and GLib
// frees the object through destroy_notify<T> (or closure_notify<T> for signal and
// closure data) when the source, handler or closure goes.
template <typename T>
gpointer hand_over(std::unique_ptr<T> object) {
  return object.release();
}
template <typename T>
void destroy_notify(gpointer data) {
  std::unique_ptr<T>(static_cast<T*>(data));
}
template <typename T>
void closure_notify(gpointer data, GClosure*) {
  destroy_notify<T>(data);
}

class GtkShellApp;
class GtkShellWindow;

// A window-open request: the opening view, and the related view built to answer it.
class GtkEngineRequest : public EngineRequest {
 public:
  explicit GtkEngineRequest(WebKitWebView* opener) : opener(opener) {}
  WebKitWebView* opener;
  WebKitWebView* created = nullptr;
};

// The web contexts every webview is built on: one keeping website data on disk, and one
// ephemeral for incognito windows, made when first needed. Both carry the shell's URL
// schemes and the test-only engine settings.
class Engine {
 public:
  Engine(GtkShellApp& app, const AppConfig& config, const Builder& builder);
  WebKitWebContext* context(bool ephemeral);
  // Whether `peer` is, or chains to, the extra certificate test builds trust.
  bool trusts(GTlsCertificate* peer) const;

 private:
  GObjectPtr<WebKitWebContext> make_context(bool ephemeral);

  GtkShellApp& app_;
  std::string identifier_;
  EngineOptions options_;
  std::vector<std::string> schemes_;
  GObjectPtr<WebKitWebContext> persistent_;
  GObjectPtr<WebKitWebContext> ephemeral_;
  GObjectPtr<GTlsCertificate> extra_ca_;
  // Whether web content processes run in the engine's sandbox.
  bool sandboxed_ = true;
};

// Turns the engine's DMA-BUF renderer off (WEBKIT_DISABLE_DMABUF_RENDERER=1) where it would
// draw a blank window: no DRM render node, or NVIDIA's proprietary driver. Called before
// any thread or engine starts; a variable the user set is left alone. Returns why it was
// turned off.
std::optional<std::string> choose_renderer();

class GtkShellWebview : public Webview {
 public:
  GtkShellWebview(GtkShellApp& app, GtkShellWindow& window, const WindowSpec& window_spec,
                  WebKitWebView* view);
  ~GtkShellWebview() override;

  const std::string& label() const override { return label_; }
  Window& window() override;
  Result<std::string> url() const override;
  std::optional<std::string> opener_url() const override { return opener_url_; }
  Status navigate(const std::string& url) override;
  Status eval(const std::string& script) override;
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;

  WebKitWebView* view() const { return view_; }
  // The view's widget is going away: no more signals reach this object.
  void detach();
  // A popup answering a window-open request: notes the place the request asked for.
  void watch_requested_place();
  // Fills in what the engine told of a download of `url` starting now: whether the user
  // started the navigation that led to it, and this view's committed page and page load.
  void describe_download_origin(const std::string& url, DownloadEvent& event) const;

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_ready_to_show(WebKitWebView*, gpointer);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  // Page notifications and channels (gtk.page_notifications.cpp, gtk.page_channels.cpp).
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer);
  static void on_notification_closed(WebKitNotification*, gpointer);
  static void on_channel_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
  void open_page_channels(WebKitUserContentManager* store);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer);
  static gboolean on_tls_error(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
  // Page events (gtk.page_events.cpp): committed and failed loads, an ended web process.
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  void report_commit();
  static void on_requested_geometry(GObject*, GParamSpec*, gpointer);
  static gboolean on_place_watch_ended(gpointer);

  void ask_user(WebKitPermissionRequest* request, const std::vector<PermissionKind>& kinds);
  RequestContext request_context(WebKitNavigationAction* action) const;
  void start_load(const std::string& url);
  // Takes the engine's current URI as the page's when no load is under way.
  void take_settled_url();
  void set_page_url(const std::string& url);
  void stop_watching_place();

  GtkShellApp& app_;
  GtkShellWindow& window_;
  std::string label_;
  WebKitWebView* view_;
  std::optional<std::string> opener_url_;
  // The page's URL as the policies see it: committed, never pending.
  std::optional<std::string> committed_url_;
  // A load asked of the engine that it has not started yet.
  bool load_requested_ = false;
  // The URL of the load under way (after redirects).
  std::optional<std::string> provisional_url_;
  uint64_t page_loads_ = 0;
  NavigationGestures navigation_gestures_;
  // The place a window-open request asked for, when it gave both coordinates.
  std::optional<GdkPoint> requested_place_;
  guint place_watch_ = 0;
  NavigationPolicy navigation_policy_;
  NewWindowPolicy new_window_policy_;
  PermissionPolicy permission_policy_;
  LoadCommittedHandler load_committed_handler_;
  LoadFailedHandler load_failed_handler_;
  WebProcessGoneHandler web_process_gone_handler_;
  std::map<std::string, PageChannelHandler> page_channels_;
  // The page notifications shown, by the id they are shown under: a notification the page
  // closes is withdrawn only while it is still the one shown under its id.
  std::map<std::string, GObjectPtr<WebKitNotification>> notifications_;
};

// Runs `task` on the main loop at its next turn; callable from any thread.
void queue(std::function<void()> task);

// Reports the downloads of `context` to the application's download listener.
void follow_downloads(GtkShellApp& app, WebKitWebContext* context);
// The response's Content-Disposition header; empty when it has none.
std::string_view content_disposition(WebKitURIResponse* response);

// The application's name on the session bus, claimed at start before any window or engine:
// the first instance holds it (and notifications use it); a later start finds it held and
// hands over. Without a bus, a lock file in the user's runtime folder tells the instances
// apart instead.
class AppRegistration {
 public:
  explicit AppRegistration(const std::string& identifier);
  ~AppRegistration();
  AppRegistration(const AppRegistration&) = delete;
  AppRegistration& operator=(const AppRegistration&) = delete;

  InstanceOutcome outcome() const { return outcome_; }
  const std::string& lock_path() const { return lock_path_; }
  // The registered application when this is the first instance on a bus; null otherwise.
  GApplication* primary() const;
  // Asks the running instance to show its main window.
  void hand_over();
  // Runs `handler` each time a later start hands over to this instance.
  void on_reopen(std::function<void()> handler);

 private:
  static void on_activate(GApplication*, gpointer data);
  LockClaim take_lock();

  std::string lock_path_;
  GObjectPtr<GApplication> application_;
  int lock_fd_ = -1;
  InstanceOutcome outcome_ = InstanceOutcome::RunUnguarded;
  std::function<void()> reopen_;
};

// Desktop notifications through GNotification, on the application registered at start.
// Without it (no session bus) nothing is shown and nothing waits.
class Notifier {
 public:
  explicit Notifier(GApplication* application);
  void show(const Notification& notification);
  void withdraw(const std::string& id);
  // The session bus the application is registered on; null without one.
  GDBusConnection* bus();

 private:
  static void on_action(GSimpleAction*, GVariant* parameter, gpointer data);
  static void on_clicked(GSimpleAction*, GVariant* parameter, gpointer data);
  bool ready() const;

  GApplication* application_;
  uint64_t count_ = 0;
  // The actions of the notifications shown, by key; a notification's button names only
  // its key, so what it runs is always the shell's own.
  std::map<std::string, std::function<void()>> actions_;
  // What a click on a notification runs, by the id it is shown under.
  std::map<std::string, std::function<void()>> clicks_;
};

// Shows `badge` on the launcher's icon of the desktop entry `desktop_id`, through the
// launcher entry signal on `bus`; nothing happens where no one listens.
void emit_launcher_badge(GDBusConnection* bus, const std::string& desktop_id, const AppBadge& badge);

// The everyday controls of one window (gtk.controls.cpp): its find bar, laid over the top
// of the page, and the keys and mouse buttons for find, zoom, print, back and forward.
class WindowControls {
 public:
  WindowControls(GtkShellApp& app, GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view);
  ~WindowControls();
  WindowControls(const WindowControls&) = delete;
  WindowControls& operator=(const WindowControls&) = delete;

  // The window is going away: no more signals reach this object.
  void detach();
  // Returns whether the control was taken (the key or button then goes no further).
  bool perform(Control control);

 private:
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_page_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data);
  static void on_search_changed(GtkSearchEntry* entry, gpointer data);
  static void on_counted(WebKitFindController*, guint count, gpointer data);
  static void on_not_found(WebKitFindController*, gpointer data);

  void open_find();
  void close_find();
  bool step(bool forward);
  void show_status();
  void zoom(double level);
  // Prints the page; false when nothing is printed (the dialog was cancelled).
  bool print(WebKitPrintOperation* operation);
  void trace(const std::string& text) const;

  GtkShellApp& app_;
  GtkWindow* window_;
  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkWidget* bar_ = nullptr;
  GtkWidget* entry_ = nullptr;
  GtkWidget* status_ = nullptr;
  size_t current_ = 0;  // the match shown, from 1; 0 when none
  size_t count_ = 0;
};

// The window manager's frame around a toplevel (logical pixels, root coordinates) as the
// window system has it now; the window itself when it has no frame.
GdkRectangle window_frame(GdkWindow* window);

class GtkShellWindow : public Window {
 public:
  GtkShellWindow(GtkShellApp& app, const WindowSpec& window_spec, WebKitWebView* view);
  ~GtkShellWindow() override;

  const std::string& label() const override { return label_; }
  Webview* webview() override { return webview_.get(); }

  Result<double> scale_factor() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_focused() const override;
  Result<std::string> title() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<std::optional<Monitor>> current_monitor() const override;

  Status set_title(const std::string& title) override;
  Status set_decorations(bool decorated) override;
  Status set_outer_position(PhysicalPosition position) override;
  Status set_inner_size(PhysicalSize size) override;
  Status maximize() override;
  Status unmaximize() override;
  Status minimize() override;
  Status set_fullscreen(bool fullscreen) override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;

  void on_event(std::function<void(Window&, const WindowEvent&)> handler) override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  GtkShellWebview& shell_webview() { return *webview_; }
  // Replaces the window's menu bar and its accelerators.
  void install_menu(const MenuBar& menu);
  // A popup waiting for its page: shows itself at ready-to-show, at the requested place.
  bool waits_for_page() const { return waits_for_page_; }
  void page_ready(const std::optional<GdkPoint>& requested);
  void deliver(const WindowEvent& event);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static void on_destroy(GtkWidget*, gpointer);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer);
  static void on_realize(GtkWidget*, gpointer);

  Status alive() const;
  int scale() const;
  void apply_settings(const WindowSettings& settings);

  GtkShellApp& app_;
  std::string label_;
  WindowSettings settings_;
  GtkWidget* window_;
  GtkWidget* box_;  // the webview, with the menu bar laid over its top edge
  GtkWidget* menubar_ = nullptr;
  GtkAccelGroup* accel_group_ = nullptr;
  std::vector<gulong> menu_key_handlers_;
  std::unique_ptr<GtkShellWebview> webview_;
  std::unique_ptr<WindowControls> controls_;
  std::vector<std::function<void(Window&, const WindowEvent&)>> handlers_;
  bool destroyed_ = false;
  bool waits_for_page_ = false;
  // What the window system last reported (or what was asked of it before the window was
  // mapped, when there is no report yet).
  bool maximized_ = false;
  bool minimized_ = false;
  bool fullscreen_ = false;
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
};

class GtkShellApp : public App {
 public:
  GtkShellApp(Builder builder, AppConfig config, std::unique_ptr<AppRegistration> registration);
  ~GtkShellApp() override;

  const AppConfig& config() const override { return config_; }
  Result<Window*> create_window(const WindowSpec& window_spec) override;
  Window* window(const std::string& label) override;
  std::vector<Window*> windows() override;
  Status set_menu(const MenuBar& menu) override;
  void on_menu_event(std::function<void(App&, const std::string&)> handler) override;
  Status run_on_main_thread(std::function<void()> task) override;
  Status run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void on_network_change(std::function<void(App&, bool)> handler) override;
  void exit(int code) override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Service* service(const std::string& name) override;
  void notify(const Notification& notification) override;
  void withdraw_notification(const std::string& id) override;
  void set_badge(const AppBadge& badge) override;

  Engine& engine() { return *engine_; }
  // The page zoom of the app: every webview starts at it, and the user's last pick is it.
  double zoom_level() const { return zoom_level_; }
  void zoom_chosen(double level);
  const Builder& builder() const { return builder_; }
  DownloadTracker& downloads() { return downloads_; }
  GtkShellWebview* find_webview(WebKitWebView* view);
  const std::optional<MenuBar>& menu() const { return menu_; }
  void menu_item_chosen(const std::string& item_id);
  // The system's network monitor reported a change.
  void network_changed(bool available);
  void perform(PredefinedItem item, GtkShellWindow& origin);
  void window_destroyed(GtkShellWindow& window);
  // Destroys every window without the quit sequence (a failed build).
  void destroy_all_windows();

  // The event loop.
  int run(RunEventHandler handler);

 private:
  void begin_quit(int code);
  GtkShellWindow* active_window();

  Builder builder_;
  AppConfig config_;
  std::unique_ptr<AppRegistration> registration_;
  std::unique_ptr<Engine> engine_;
  Notifier notifier_;
  DownloadTracker downloads_;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  // Windows already destroyed; freed from the event loop once no callback is on the stack.
  std::vector<std::unique_ptr<GtkShellWindow>> graveyard_;
  std::optional<MenuBar> menu_;
  std::vector<std::function<void(App&, const std::string&)>> menu_handlers_;
  std::vector<std::function<void(App&, bool)>> network_handlers_;
  RunLoopEvents loop_;
  double zoom_level_;
};

// Monitors as physical rectangles.
std::vector<Monitor> list_monitors(GdkDisplay* display);

// The label of a predefined menu item, with the application's name where it belongs.
std::string predefined_label(PredefinedItem item, const std::string& app_name);

}  // namespace corvane::shell::gtk
