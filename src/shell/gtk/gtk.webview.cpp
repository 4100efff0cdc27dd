// Webviews: the engine's navigation, new-window and permission decisions go to the
// policies; settings, user agent and page scripts come from the window's description (WindowSpec).

#include <libsoup/soup.h>

#include <algorithm>

#include "base/log.h"
#include "shell/gtk/gtk.shell.h"
#include "shell/permissions.h"
#include "shell/save_response.h"
#include "shell/user_action.h"

namespace corvane::shell::gtk {

namespace {

// A window-open coordinate the page did not give.
constexpr int kNoCoordinate = G_MININT;

void add_script(WebKitUserContentManager* store, const InitScript& script) {
  WebKitUserScript* user_script = webkit_user_script_new(
      script.source.c_str(),
      script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(store, user_script);
  webkit_user_script_unref(user_script);
}

}  // namespace

GtkShellWebview::GtkShellWebview(GtkShellApp& app, GtkShellWindow& window, const WindowSpec& window_spec,
                                 WebKitWebView* view)
    : app_(app),
      window_(window),
      label_(window_spec.settings.label),
      view_(view),
      opener_url_(window_spec.engine_request ? window_spec.engine_request->opener_url : std::nullopt),
      navigation_policy_(window_spec.navigation_policy),
      new_window_policy_(window_spec.new_window_policy),
      permission_policy_(window_spec.permission_policy),
      load_committed_handler_(window_spec.on_load_committed),
      load_failed_handler_(window_spec.on_load_failed),
      web_process_gone_handler_(window_spec.on_web_process_gone) {
  const WindowSettings& s = window_spec.settings;
  const EngineOptions& engine = app.builder().engine;
  // A popup's settings object is its opener's: what is set here applies to both.
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, engine.mock_capture_devices);
  // Quirks would replace the user agent on some hosts; the configured one is what is sent.
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
  // Every window.open reaches the new-window policy, which decides.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
  if (s.devtools) webkit_settings_set_enable_developer_extras(settings, *s.devtools);
  const std::optional<std::string>& agent = window_spec.user_agent ? window_spec.user_agent : s.user_agent;
  if (agent) webkit_settings_set_user_agent(settings, agent->c_str());

  // A popup shares its opener's script store, which already holds the shell's own scripts.
  WebKitUserContentManager* store = webkit_web_view_get_user_content_manager(view_);
  if (!window_spec.engine_request) {
    for (const auto& script : app.builder().init_scripts) add_script(store, script);
  }
  page_channels_ = window_spec.page_channels;
  // The channels go first: the window's scripts find them there.
  if (!window_spec.engine_request) open_page_channels(store);
  for (const auto& script : window_spec.init_scripts) add_script(store, script);

  if (s.background_color) {
    const GdkRGBA color{s.background_color->red / 255.0, s.background_color->green / 255.0,
                        s.background_color->blue / 255.0, s.background_color->alpha / 255.0};
    webkit_web_view_set_background_color(view_, &color);
  }

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

GtkShellWebview::~GtkShellWebview() { detach(); }

void GtkShellWebview::detach() {
  if (view_ == nullptr) return;
  stop_watching_place();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  for (const auto& [id, notification] : notifications_)
    g_signal_handlers_disconnect_by_data(notification.get(), this);
  notifications_.clear();
  view_ = nullptr;
}

Window& GtkShellWebview::window() { return window_; }

Result<std::string> GtkShellWebview::url() const {
  if (view_ == nullptr) return fail("the webview `" + label_ + "` is closed");
  if (!committed_url_) return fail("the webview `" + label_ + "` has not committed a page yet");
  return *committed_url_;
}

Status GtkShellWebview::navigate(const std::string& url) {
  if (view_ == nullptr) return fail("the webview `" + label_ + "` is closed");
  start_load(url);
  return {};
}

void GtkShellWebview::start_load(const std::string& url) {
  // The engine makes the requested URL its current one at once, long before the page
  // is there: until the load starts, that URL is not the page's.
  load_requested_ = true;
  webkit_web_view_load_uri(view_, url.c_str());
}

Status GtkShellWebview::eval(const std::string& script) {
  if (view_ == nullptr) return fail("the webview `" + label_ + "` is closed");
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

Result<PhysicalPosition> GtkShellWebview::position() const {
  if (view_ == nullptr) return fail("the webview `" + label_ + "` is closed");
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &area);
  const int k = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view_)));
  return PhysicalPosition{area.x * k, area.y * k};
}

Result<PhysicalSize> GtkShellWebview::size() const {
  if (view_ == nullptr) return fail("the webview `" + label_ + "` is closed");
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &area);
  const int k = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view_)));
  return PhysicalSize{static_cast<uint32_t>(std::max(0, area.width) * k),
                      static_cast<uint32_t>(std::max(0, area.height) * k)};
}

gboolean GtkShellWebview::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Every navigation of the view, sub-frames and redirects included.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const RequestContext context = self->request_context(action);
      self->navigation_gestures_.record(uri != nullptr ? uri : "", context.user_gesture);
      if (!self->navigation_policy_) return FALSE;
      if (self->navigation_policy_(uri != nullptr ? uri : "", context)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // New windows are decided in one place: the `create` signal that follows.
      webkit_policy_decision_use(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
      const ResponseFacts facts{
          static_cast<int>(webkit_uri_response_get_status_code(response)), content_disposition(response),
          webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE};
      if (!should_save_response(facts)) return FALSE;
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* GtkShellWebview::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  if (!self->new_window_policy_) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // window.open() without a URL opens about:blank.
  const std::string url = uri == nullptr || *uri == '\0' ? "about:blank" : uri;
  auto request = std::make_shared<GtkEngineRequest>(view);
  request->opener_url = self->committed_url_;
  NewWindowFeatures features;
  features.engine = request;
  features.context = self->request_context(action);
  NewWindowResponse response = self->new_window_policy_(url, features);
  if (response.created == nullptr || request->created == nullptr) return nullptr;
  auto* created = dynamic_cast<GtkShellWindow*>(response.created);
  if (created == nullptr || created->shell_webview().view() != request->created) return nullptr;
  created->shell_webview().watch_requested_place();
  return GTK_WIDGET(request->created);
}

// The engine writes the coordinates a window-open request gave into the new view's window
// properties right after `create` returns, and later overwrites them with the window's
// whole frame, where a coordinate the page left out reads 0. Only that first write tells
// a left-out coordinate from a 0, and only if the properties start from a mark no page
// gives: they are set to it before the engine writes (the property is construct-only, so
// through the class's setter).
void GtkShellWebview::watch_requested_place() {
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view_);
  GObjectClass* properties_class = G_OBJECT_GET_CLASS(properties);
  GParamSpec* geometry = g_object_class_find_property(properties_class, "geometry");
  if (geometry == nullptr) return;
  GdkRectangle mark{kNoCoordinate, kNoCoordinate, kNoCoordinate, kNoCoordinate};
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_RECTANGLE);
  g_value_set_boxed(&value, &mark);
  properties_class->set_property(G_OBJECT(properties), geometry->param_id, &value, geometry);
  g_value_unset(&value);
  g_signal_connect(properties, "notify::geometry", G_CALLBACK(on_requested_geometry), this);
  // The engine's first write comes before the main loop turns again; later ones are the
  // window's frame.
  place_watch_ = g_idle_add_full(G_PRIORITY_HIGH, on_place_watch_ended, this, nullptr);
}

void GtkShellWebview::on_requested_geometry(GObject* properties, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  GdkRectangle requested{};
  webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &requested);
  // A place only when both coordinates were given, (0, 0) included.
  if (requested.x != kNoCoordinate && requested.y != kNoCoordinate) {
    self->requested_place_ = GdkPoint{requested.x, requested.y};
  }
  self->stop_watching_place();
}

gboolean GtkShellWebview::on_place_watch_ended(gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  self->place_watch_ = 0;
  self->stop_watching_place();
  return G_SOURCE_REMOVE;
}

void GtkShellWebview::stop_watching_place() {
  if (place_watch_ != 0) g_source_remove(place_watch_);
  place_watch_ = 0;
  if (view_ != nullptr)
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(view_), this);
}

void GtkShellWebview::on_ready_to_show(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  self->window_.page_ready(self->requested_place_);
}

gboolean GtkShellWebview::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  std::vector<PermissionKind> kinds;
  bool media = true;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* user_media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(user_media)) {
      kinds.push_back(PermissionKind::DisplayCapture);
    } else {
      if (webkit_user_media_permission_is_for_audio_device(user_media))
        kinds.push_back(PermissionKind::Microphone);
      if (webkit_user_media_permission_is_for_video_device(user_media))
        kinds.push_back(PermissionKind::Camera);
    }
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // Listing the devices is answered like the camera request.
    kinds.push_back(PermissionKind::Camera);
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    media = false;
    kinds.push_back(PermissionKind::Notifications);
  } else {
    media = false;
    kinds.push_back(PermissionKind::Other);
  }
  if (kinds.empty()) kinds.push_back(PermissionKind::Other);

  // Without a policy, what is not media capture gets the engine's default: denied.
  if (!self->permission_policy_ && !media) return FALSE;
  switch (decide_permission(self->permission_policy_, *self, kinds)) {
    case PermissionDecision::Grant:
      webkit_permission_request_allow(request);
      break;
    case PermissionDecision::Deny:
      webkit_permission_request_deny(request);
      break;
    case PermissionDecision::Ask:
      self->ask_user(request, kinds);
      break;
  }
  return TRUE;
}

void GtkShellWebview::describe_download_origin(const std::string& url, DownloadEvent& event) const {
  event.user_gesture = navigation_gestures_.user_gesture(url);
  event.page_url = committed_url_.value_or("");
  event.page_load = page_loads_;
}

RequestContext GtkShellWebview::request_context(WebKitNavigationAction* action) const {
  // WebKitGTK's gesture flag is the evidence here; the backend does not watch input.
  return RequestContext{
      is_user_action(webkit_navigation_action_is_user_gesture(action) != FALSE, std::nullopt), page_loads_};
}

// The engine's current URI is the page's only while nothing is pending: it becomes a
// requested URL as soon as the request is made (webkit_web_view_load_uri), and the
// pending one when a page starts a load, both before the load is reported as started.
// So the page's URL is taken at a commit, and otherwise only when the engine says that
// nothing is loading: after a same-document navigation (pushState, a fragment) of a
// loaded page, and after a load that failed or was stopped, when the URI is the page's
// again. Same-document navigations during a page's own load are picked up when it ends.
void GtkShellWebview::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A start takes over any request the engine had (it clears its pending request).
      self->load_requested_ = false;
      self->provisional_url_ = uri != nullptr ? std::optional<std::string>(uri) : std::nullopt;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (!self->load_requested_ && uri != nullptr) self->provisional_url_ = uri;
      break;
    case WEBKIT_LOAD_COMMITTED: {
      // With a newer request pending, the current URI is that request's, not this page's.
      const std::optional<std::string> committed =
          self->load_requested_ ? self->provisional_url_
                                : (uri != nullptr ? std::optional<std::string>(uri) : std::nullopt);
      if (committed) self->set_page_url(*committed);
      ++self->page_loads_;
      self->report_commit();
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      self->take_settled_url();
      break;
  }
}

void GtkShellWebview::on_uri_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<GtkShellWebview*>(data)->take_settled_url();
}

void GtkShellWebview::take_settled_url() {
  if (view_ == nullptr || webkit_web_view_is_loading(view_)) return;
  load_requested_ = false;
  if (const char* uri = webkit_web_view_get_uri(view_); uri != nullptr && *uri != '\0') set_page_url(uri);
}

void GtkShellWebview::set_page_url(const std::string& url) {
  if (committed_url_ == url) return;
  committed_url_ = url;
  if (app_.builder().engine.trace_page_urls) log_line("page url", label_ + " " + url);
}

gboolean GtkShellWebview::on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                                       GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  if (!self->app_.engine().trusts(certificate)) return FALSE;
  GUriPtr uri(g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr));
  if (!uri) return FALSE;
  const char* host = g_uri_get_host(uri.get());
  if (host != nullptr) {
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, host);
    self->start_load(failing_uri);
  }
  return host != nullptr;
}

}  // namespace corvane::shell::gtk
