// Webviews: WebKit's navigation, new-window and media capture decisions go to the
// policies; user agent and settings come from the window's description (WindowSpec).
// What WebKit reports about the page (a commit, a failed load, an ended web content
// process) goes to the window's handlers, and what it cannot show becomes a download.

#include <cmath>

#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.load_errors.h"
#include "shell/cocoa/cocoa.nswindow.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkdownload.h"
#include "shell/cocoa/cocoa.wknavigation.h"
#include "shell/cocoa/cocoa.wkwebview.h"
#include "shell/permissions.h"
#include "shell/save_response.h"

namespace corvane::shell::cocoa {

namespace {

std::vector<PermissionKind> capture_kinds(NSInteger capture_type) {
  switch (capture_type) {
    case kMediaCaptureCamera:
      return {PermissionKind::Camera};
    case kMediaCaptureMicrophone:
      return {PermissionKind::Microphone};
    case kMediaCaptureCameraAndMicrophone:
      return {PermissionKind::Microphone, PermissionKind::Camera};
    default:
      return {PermissionKind::Other};
  }
}

}  // namespace

CocoaWebview::CocoaWebview(CocoaApp& app, CocoaWindow& window, const WindowSpec& window_spec, Retained view)
    : app_(app),
      window_(window),
      label_(window_spec.settings.label),
      view_(std::move(view)),
      opened_by_page_(window_spec.engine_request != nullptr),
      opener_url_(opened_by_page_ ? window_spec.engine_request->opener_url : std::nullopt),
      navigation_policy_(window_spec.navigation_policy),
      new_window_policy_(window_spec.new_window_policy),
      permission_policy_(window_spec.permission_policy),
      load_committed_handler_(window_spec.on_load_committed),
      load_failed_handler_(window_spec.on_load_failed),
      web_process_gone_handler_(window_spec.on_web_process_gone),
      page_channels_(window_spec.page_channels) {
  const WindowSettings& s = window_spec.settings;
  id v = view_.get();
  delegate_ = make_instance(webview_delegate_class(), this);
  WKWebView_set_navigation_delegate(v, delegate_.get());
  WKWebView_set_ui_delegate(v, delegate_.get());
  WKWebView_observe_url(v, delegate_.get());

  const std::optional<std::string>& agent = window_spec.user_agent ? window_spec.user_agent : s.user_agent;
  if (agent) WKWebView_set_custom_user_agent(v, *agent);
  if (s.background_color) {
    const Color& c = *s.background_color;
    WKWebView_set_under_page_background_rgba(v, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                                             c.alpha / 255.0);
  }
  if (s.devtools) WKWebView_set_inspectable(v, *s.devtools);
  WKWebView_set_allows_link_preview(v, s.allow_link_preview);
}

CocoaWebview::~CocoaWebview() { detach(); }

void CocoaWebview::detach() {
  if (!view_) return;
  id v = view_.get();
  WKWebView_unobserve_url(v, delegate_.get());
  WKWebView_set_navigation_delegate(v, nullptr);
  WKWebView_set_ui_delegate(v, nullptr);
  set_owner(delegate_.get(), nullptr);
  WKWebView_stop_loading(v);
  view_.reset();
}

Window& CocoaWebview::window() { return window_; }

Status CocoaWebview::alive() const {
  if (!view_) return fail("the webview `" + label_ + "` is closed");
  return {};
}

Result<std::string> CocoaWebview::url() const {
  if (auto s = alive(); !s) return fail(s.error());
  if (!committed_url_) return fail("the webview `" + label_ + "` has not committed a page yet");
  return *committed_url_;
}

Status CocoaWebview::navigate(const std::string& url) {
  if (auto s = alive(); !s) return s;
  AutoreleasePool pool;
  if (!WKWebView_load_url(view_.get(), url)) return fail("`" + url + "` is not a URL");
  return {};
}

Status CocoaWebview::eval(const std::string& script) {
  if (auto s = alive(); !s) return s;
  AutoreleasePool pool;
  WKWebView_evaluate_javascript(view_.get(), script);
  return {};
}

Result<PhysicalPosition> CocoaWebview::position() const {
  if (auto s = alive(); !s) return fail(s.error());
  const double k = window_.scale_factor().value_or(1.0);
  const NSRect frame = NSView_frame(view_.get());
  const NSRect content = NSView_bounds(NSWindow_content_view(window_.ns_window()));
  // The content view counts from its bottom edge; the shell from the top.
  const double top = content.size.height - (frame.origin.y + frame.size.height);
  return PhysicalPosition{static_cast<int32_t>(std::lround(frame.origin.x * k)),
                          static_cast<int32_t>(std::lround(top * k))};
}

Result<PhysicalSize> CocoaWebview::size() const {
  if (auto s = alive(); !s) return fail(s.error());
  const double k = window_.scale_factor().value_or(1.0);
  const NSRect frame = NSView_frame(view_.get());
  return PhysicalSize{static_cast<uint32_t>(std::lround(frame.size.width * k)),
                      static_cast<uint32_t>(std::lround(frame.size.height * k))};
}

RequestContext CocoaWebview::request_context() const {
  // WKNavigationAction tells a link's activation from other navigations, but not a user's
  // click from a script's link.click() or form.submit(): the window's own input events are
  // the evidence instead.
  return RequestContext{is_user_action(std::nullopt, window_.user_acting()), page_loads_};
}

// --- from the delegate ---

NSInteger CocoaWebview::decide_navigation(id action) {
  // A navigation into a new window (target="_blank") is decided in one place: the
  // window-open request that follows it.
  if (WKNavigationAction_target_frame(action) == nullptr) return kNavigationAllow;
  // Every other navigation of the view, sub-frames included.
  const RequestContext context = request_context();
  const std::string url = WKNavigationAction_url(action);
  navigation_gestures_.record(url, context.user_gesture);
  if (navigation_policy_ && !navigation_policy_(url, context)) return kNavigationCancel;
  // A download link saves what it points to instead of showing it.
  return WKNavigationAction_should_perform_download(action) ? kNavigationDownload : kNavigationAllow;
}

NSInteger CocoaWebview::decide_response(id navigation_response) {
  id response = WKNavigationResponse_response(navigation_response);
  const NSInteger status = NSURLResponse_status(response);
  const std::string disposition = NSURLResponse_header(response, "Content-Disposition");
  const ResponseFacts facts{static_cast<int>(status), disposition,
                            WKNavigationResponse_can_show_mime_type(navigation_response)};
  if (!should_save_response(facts)) {
    if (WKNavigationResponse_is_for_main_frame(navigation_response)) main_response_status_ = status;
    return kResponseAllow;
  }
  if (WKDownload_supported()) return kResponseDownload;
  CocoaDownloads::refuse(NSURLResponse_url(response));
  return kResponseCancel;
}

void CocoaWebview::became_download(id download) { app_.downloads().follow(download, *this); }

void CocoaWebview::describe_download_origin(const std::string& url, DownloadEvent& event) const {
  event.user_gesture = navigation_gestures_.user_gesture(url);
  event.page_url = committed_url_.value_or("");
  event.page_load = page_loads_;
}

id CocoaWebview::create_popup(id configuration, id action, id features) {
  if (!new_window_policy_) return nullptr;
  std::string url = WKNavigationAction_url(action);
  // window.open() without a URL opens about:blank.
  if (url.empty()) url = "about:blank";

  auto request = std::make_shared<CocoaEngineRequest>(configuration);
  request->opener_url = committed_url_;
  NewWindowFeatures requested;
  requested.engine = request;
  requested.context = request_context();
  const RequestedGeometry geometry = WKWindowFeatures_geometry(features);
  if (geometry.width && geometry.height) requested.size = LogicalSize{*geometry.width, *geometry.height};
  if (geometry.x && geometry.y) requested.position = LogicalPosition{*geometry.x, *geometry.y};

  NewWindowResponse response = new_window_policy_(url, requested);
  if (response.created == nullptr || request->created == nullptr) return nullptr;
  auto* created = dynamic_cast<CocoaWindow*>(response.created);
  if (created == nullptr || created->cocoa_webview().view() != request->created) return nullptr;
  // WebKit takes its own reference; the popup's window keeps ours.
  return request->created;
}

NSInteger CocoaWebview::decide_media_capture(NSInteger capture_type) {
  switch (decide_permission(permission_policy_, *this, capture_kinds(capture_type))) {
    case PermissionDecision::Grant:
      return kPermissionGrant;
    case PermissionDecision::Deny:
      return kPermissionDeny;
    case PermissionDecision::Ask:
      return kPermissionPrompt;  // WebKit asks the user
  }
  return kPermissionDeny;
}

void CocoaWebview::provisional_started() {
  provisional_ = true;
  main_response_status_ = 0;
}

void CocoaWebview::committed() {
  provisional_ = false;
  ++page_loads_;
  const std::string url = WKWebView_url(view_.get());
  if (!url.empty()) committed_url_ = url;
  const NSInteger status = main_response_status_;
  main_response_status_ = 0;
  if (committed_url_) {
    report_committed_load(*this, *committed_url_, static_cast<int>(status), load_committed_handler_,
                          load_failed_handler_);
  }
}

void CocoaWebview::load_ended() { provisional_ = false; }

void CocoaWebview::load_failed(id error) {
  load_ended();
  const LoadFailureReason reason = url_load_failure_reason(NSError_domain(error), NSError_code(error));
  // A load stopped, replaced or turned into a download did not fail.
  if (reason == LoadFailureReason::Cancelled || !load_failed_handler_) return;
  std::string url = NSError_failing_url(error);
  // Before its commit the view's URL is the one being loaded.
  if (url.empty()) url = WKWebView_url(view_.get());
  // WKWebView shows no error page of its own, whatever the handler answers.
  (void)load_failed_handler_(*this, LoadFailure{url, reason, 0, NSError_description(error), false});
}

void CocoaWebview::url_changed() {
  // Same-document navigations (history.pushState, fragments) change the URL without a
  // commit. A provisional load changes it too, to the pending URL, and WebKit reports
  // that change before it reports the load: while a load is under way the current
  // history item, which only a commit replaces, is the page's address.
  if (provisional_) return;
  const std::string url =
      WKWebView_is_loading(view_.get()) ? WKWebView_history_url(view_.get()) : WKWebView_url(view_.get());
  if (!url.empty()) committed_url_ = url;
}

void CocoaWebview::page_closed() {
  // window.close() from the page. WebKit also asks this for a window that no page
  // opened, when its history holds a single page; the shell's own windows (the main
  // window) stay. A popup closes from the event loop, after WebKit's callback, as the
  // close command does.
  if (!opened_by_page_) return;
  (void)app_.run_on_main_thread([&app = app_, label = label_] {
    if (Window* window = app.window(label)) (void)window->close();
  });
}

void CocoaWebview::content_process_ended() {
  // The page's process crashed or the system ended it; WebKit does not say which, and the
  // shell never ends it itself.
  report_web_process_gone(*this, WebProcessEnd::Crashed, web_process_gone_handler_,
                          [view = view_.get()] { WKWebView_reload(view); });
}

void CocoaWebview::page_message(const std::string& channel, const PageMessage& message) {
  const auto it = page_channels_.find(channel);
  if (it != page_channels_.end() && it->second) it->second(*this, message);
}

}  // namespace corvane::shell::cocoa
