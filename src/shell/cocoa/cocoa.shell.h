#pragma once
// The AppKit + WKWebView backend of the window and webview shell. Internal to the backend:
// the rest of the program sees only the interfaces in src/shell.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/cocoa/cocoa.nsevent.h"
#include "shell/cocoa/cocoa.nwpathmonitor.h"
#include "shell/cocoa/cocoa.objc.h"
#include "shell/controls.h"
#include "shell/download_tracker.h"
#include "shell/navigation_gestures.h"
#include "shell/run_loop.h"
#include "shell/runtime.h"
#include "shell/user_action.h"

namespace corvane::shell::cocoa {

class CocoaApp;
class CocoaWindow;

// A window-open request: the configuration WebKit hands the UI delegate (it carries the
// opener relationship) and the view built on it to answer the request.
class CocoaEngineRequest : public EngineRequest {
 public:
  explicit CocoaEngineRequest(id configuration) : configuration(configuration) {}
  id configuration;
  id created = nullptr;
};

// The classes of ours the runtime calls into; each instance speaks for one C++ object.
Class window_class();                  // NSWindow that may become key without a title bar
Class window_delegate_class();         // NSWindowDelegate → CocoaWindow
Class webview_delegate_class();        // WKNavigationDelegate, WKUIDelegate, URL observer → CocoaWebview
Class scheme_handler_class();          // WKURLSchemeHandler → CocoaApp
Class app_delegate_class();            // NSApplicationDelegate → CocoaApp
Class download_delegate_class();       // WKDownloadDelegate → CocoaDownloads
Class menu_target_class();             // custom menu items → CocoaApp
Class script_message_handler_class();  // WKScriptMessageHandler → CocoaApp (page channels)
Class notification_delegate_class();   // UNUserNotificationCenterDelegate → CocoaNotifications
Class find_bar_target_class();         // the find bar's search field → CocoaFindBar

class CocoaWebview : public Webview {
 public:
  CocoaWebview(CocoaApp& app, CocoaWindow& window, const WindowSpec& window_spec, Retained view);
  ~CocoaWebview() override;

  const std::string& label() const override { return label_; }
  Window& window() override;
  Result<std::string> url() const override;
  std::optional<std::string> opener_url() const override { return opener_url_; }
  Status navigate(const std::string& url) override;
  Status eval(const std::string& script) override;
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;

  id view() const { return view_.get(); }
  // The window is closing: no more callbacks reach this object.
  void detach();

  // From the delegate.
  NSInteger decide_navigation(id action);
  NSInteger decide_response(id navigation_response);
  // WebKit turned a navigation or response of this view into `download`.
  void became_download(id download);
  // Fills in what WebKit told of a download of `url` starting now: whether the user
  // started the navigation that led to it (a button or key gone down in the window just
  // before), and this view's committed page and page load.
  void describe_download_origin(const std::string& url, DownloadEvent& event) const;
  id create_popup(id configuration, id action, id features);
  NSInteger decide_media_capture(NSInteger capture_type);
  void provisional_started();
  void committed();
  void load_ended();
  void load_failed(id error);
  void url_changed();
  void page_closed();
  void content_process_ended();
  // Page dialogs and the file picker, as sheets; each calls `completion` once.
  void run_alert(id message, id frame, id completion);
  void run_confirm(id message, id frame, id completion);
  void run_prompt(id prompt, id default_text, id frame, id completion);
  void run_open_panel(id parameters, id completion);
  // A page script of this view posted to the page channel `channel`.
  void page_message(const std::string& channel, const PageMessage& message);

 private:
  Status alive() const;
  // What tells this view's requests apart: whether the user is acting, and the page load.
  RequestContext request_context() const;

  CocoaApp& app_;
  CocoaWindow& window_;
  std::string label_;
  Retained view_;
  Retained delegate_;
  // Built for a page's window-open request (a popup), not by the shell on its own.
  bool opened_by_page_ = false;
  std::optional<std::string> opener_url_;
  bool provisional_ = false;
  std::optional<std::string> committed_url_;
  uint64_t page_loads_ = 0;
  NavigationGestures navigation_gestures_;
  // The HTTP status of the main-frame response being loaded; 0 when none was seen.
  NSInteger main_response_status_ = 0;
  NavigationPolicy navigation_policy_;
  NewWindowPolicy new_window_policy_;
  PermissionPolicy permission_policy_;
  LoadCommittedHandler load_committed_handler_;
  LoadFailedHandler load_failed_handler_;
  WebProcessGoneHandler web_process_gone_handler_;
  std::map<std::string, PageChannelHandler> page_channels_;
};

// Notifications through the system's notification center, which serves only a signed
// application bundle: the user is asked to allow them at the first notification or a
// page's first request. Elsewhere (a bare program, the smoke test) nothing is shown, the
// permission is Denied, and one line on standard error says so.
class CocoaNotifications {
 public:
  explicit CocoaNotifications(CocoaApp& app);
  ~CocoaNotifications();
  CocoaNotifications(const CocoaNotifications&) = delete;
  CocoaNotifications& operator=(const CocoaNotifications&) = delete;

  void show(const Notification& notification);
  void withdraw(const std::string& key);
  void permission(bool ask, std::function<void(NotificationPermission)> answer);
  // From the delegate, on any thread: the user clicked the notification `key`; what the
  // click runs runs on the main thread.
  void clicked(const std::string& key);

 private:
  // The center, or null (and the line logged, once) where there is none.
  id center();

  CocoaApp& app_;
  bool available_;
  bool reported_ = false;
  uint64_t count_ = 0;
  Retained delegate_;
  // What a click runs, by the notification's id.
  std::map<std::string, std::function<void()>> clicks_;
};

// The downloads of every webview, from the moment WebKit turns a navigation into one: each
// goes to the application's download listener, Started when WebKit asks where to write it,
// Progress while it runs (WKDownload's progress, looked at twice a second; the listener may
// cancel it there), then Finished or Failed.
class CocoaDownloads {
 public:
  explicit CocoaDownloads(CocoaApp& app);
  ~CocoaDownloads();
  CocoaDownloads(const CocoaDownloads&) = delete;
  CocoaDownloads& operator=(const CocoaDownloads&) = delete;

  // `download` came from `webview`, which tells its origin.
  void follow(id download, const CocoaWebview& webview);
  // A download the system cannot make (before macOS 11.3), refused in its place.
  static void refuse(id url);

  // From the delegate.
  void decide_destination(id download, id response, id suggested_name, id completion);
  void finished(id download);
  void failed(id download, id error);

 private:
  struct Followed {
    Retained download;     // held until it ends, so that its address stays its key
    uint64_t id = 0;       // the tracker's number of it
    std::string url;       // where it comes from, and the page that led to it, for the
    std::string page_url;  // quarantine mark
    std::string file;      // where WebKit writes it, once the listener named it
  };
  // Forgets `download`, which has ended; what was kept of it when it was followed.
  std::optional<Followed> end(id download);
  // Reports the progress of the download numbered `number`, while it runs, and looks again
  // after a while; cancels it when the listener says so.
  void watch_progress(id download, uint64_t number);

  CocoaApp& app_;
  Retained delegate_;
  DownloadTracker tracker_;
  std::map<id, Followed> downloads_;
};

// The find bar of a window: a search field and a status line laid over the top right of its
// web view, drawn by AppKit, built the first time it opens. The view searches as the user
// types and steps through the matches; it tells whether a search found anything, not how
// many matches there are, so the status line says "No matches" or nothing.
class CocoaFindBar {
 public:
  explicit CocoaFindBar(id view);
  ~CocoaFindBar();
  CocoaFindBar(const CocoaFindBar&) = delete;
  CocoaFindBar& operator=(const CocoaFindBar&) = delete;

  // Whether the web view can search (macOS 11 and later); where it cannot, the find keys
  // go on to the page.
  bool supported() const;
  bool is_open() const;
  // Shows the bar and gives its field the focus, with the text typed before selected.
  void open();
  // Hides the bar, empties the page's selection and gives the focus back to the page.
  void close();
  // Goes to the next or the previous match; opens the bar when it is closed.
  void step(bool forward);
  // Whether the bar's field has the focus.
  bool has_focus() const;

  // From the field's target: its text changed.
  void text_changed();

 private:
  void build();
  // Puts the bar at the top right of the view, below a title bar laid over the view.
  void place();
  void search(bool backwards);
  void show_status(const std::string& text);

  id view_;  // the window's web view, which outlives the bar
  Retained target_;
  Retained bar_;
  Retained field_;
  Retained status_;
  // Numbers the searches so that only the latest one's answer is shown; shared with the
  // answers still to come, which find it expired once the bar is gone.
  std::shared_ptr<uint64_t> searches_ = std::make_shared<uint64_t>(0);
};

class CocoaWindow : public Window {
 public:
  CocoaWindow(CocoaApp& app, const WindowSpec& window_spec, id configuration);
  ~CocoaWindow() override;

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

  CocoaWebview& cocoa_webview() { return *webview_; }
  CocoaFindBar& find_bar() { return *find_bar_; }
  id ns_window() const { return window_.get(); }
  bool focusable() const { return settings_.focusable; }
  // Shows the window as its settings ask (visible, focused, full screen).
  void present_initially();
  // A mouse button or key went down in the window.
  void input_seen() { recent_input_.record(RecentInput::Clock::now()); }
  // Whether the user is acting in the window: a button or key went down a moment ago.
  bool user_acting() const { return recent_input_.within_action_window(RecentInput::Clock::now()); }

  // From the delegate.
  void deliver(const WindowEvent& event);
  void should_close();
  void will_close();
  void moved();
  void resized();
  void backing_changed();

 private:
  Status alive() const;
  double scale() const;
  void apply_settings(const WindowSettings& settings);
  void enter_or_leave_full_screen();
  NSUInteger decorated_style() const;

  CocoaApp& app_;
  std::string label_;
  WindowSettings settings_;
  Retained window_;
  Retained delegate_;
  std::unique_ptr<CocoaWebview> webview_;
  // Ends before the web view it lies on.
  std::unique_ptr<CocoaFindBar> find_bar_;
  std::vector<std::function<void(Window&, const WindowEvent&)>> handlers_;
  RecentInput recent_input_;
  bool destroyed_ = false;
};

class CocoaApp : public App {
 public:
  CocoaApp(Builder builder, AppConfig config);
  ~CocoaApp() override;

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
  void notification_permission(bool ask, std::function<void(NotificationPermission)> answer) override;
  void set_badge(const AppBadge& badge) override;

  const Builder& builder() const { return builder_; }
  CocoaDownloads& downloads() { return downloads_; }
  CocoaWebview* find_webview(id view);
  void window_destroyed(CocoaWindow& window);
  // Closes every window without the quit sequence (a failed build).
  void destroy_all_windows();

  // From the delegates.
  void menu_item_chosen(NSInteger index);
  NSUInteger should_terminate();
  [[noreturn]] void will_terminate();
  void start_scheme_task(id view, id task);
  void stop_scheme_task(id task);
  void script_message(id message);
  // The Dock icon was clicked, or the application opened again.
  void reopen(bool has_visible_windows);

  // The event loop.
  int run(RunEventHandler handler);

 private:
  class SchemeTask;
  Retained make_configuration(const WindowSpec& window_spec);
  void add_scripts(id configuration, const WindowSpec& window_spec);
  void begin_quit(int code);
  // The everyday controls (cocoa.controls.cpp).
  void install_controls();
  void remove_controls();
  // Every new view: the app's zoom level, spelling checked while typing.
  void prepare_controls(id view);
  // The window of ours `ns_window` is; null for any other.
  CocoaWindow* window_of(id ns_window);
  // Whether a key press was taken as a control (the event then goes no further).
  bool key_down(id event);
  // Whether the control was taken for `window`.
  bool perform(Control control, CocoaWindow& window);
  bool zoom(id view, double level);

  Builder builder_;
  AppConfig config_;
  Retained app_delegate_;
  Retained scheme_handler_;
  Retained menu_target_;
  Retained menu_bar_;
  Retained script_message_handler_;
  Retained key_monitor_;
  Retained mouse_monitor_;
  double zoom_level_;
  CocoaDownloads downloads_;
  CocoaNotifications notifications_;
  std::unique_ptr<NetworkMonitor> network_monitor_;
  std::unique_ptr<InputEventMonitor> input_monitor_;
  std::vector<std::function<void(App&, bool)>> network_handlers_;
  std::vector<std::string> menu_item_ids_;
  std::vector<std::unique_ptr<CocoaWindow>> windows_;
  // Windows already closed; freed from the event loop once no callback is on the stack.
  std::vector<std::unique_ptr<CocoaWindow>> graveyard_;
  std::vector<std::function<void(App&, const std::string&)>> menu_handlers_;
  // Scheme tasks WebKit has started and not yet stopped, by task object.
  std::map<id, std::weak_ptr<SchemeTask>> scheme_tasks_;
  RunLoopEvents loop_;
};

// Monitors as physical rectangles with top-left origins.
std::vector<Monitor> list_monitors();
// The distance from the top of the primary screen down to the top edge of `rect` (AppKit
// measures from the bottom of the primary screen up), in points.
double top_edge_from_screen_top(NSRect rect);
// The AppKit y coordinate of a top edge that lies `distance` points below the top of the
// primary screen.
double screen_y_of_top_edge(double distance);

}  // namespace corvane::shell::cocoa
