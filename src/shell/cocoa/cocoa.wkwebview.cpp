#include "shell/cocoa/cocoa.wkwebview.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

constexpr NSInteger kUserScriptAtDocumentStart = 0;
constexpr NSUInteger kKeyValueObservingNew = 1;
constexpr NSUInteger kViewWidthSizable = 2;
constexpr NSUInteger kViewHeightSizable = 16;

}  // namespace

Retained WKWebViewConfiguration_create() {
  return Retained::adopt(msg(msg(class_object("WKWebViewConfiguration"), "alloc"), "init"));
}

void WKWebViewConfiguration_set_data_store(id configuration, bool persistent) {
  id store =
      msg(class_object("WKWebsiteDataStore"), persistent ? "defaultDataStore" : "nonPersistentDataStore");
  msg<void>(configuration, "setWebsiteDataStore:", store);
}

void WKWebViewConfiguration_set_user_content_controller(id configuration, id controller) {
  msg<void>(configuration, "setUserContentController:", controller);
}

void WKWebViewConfiguration_set_url_scheme_handler(id configuration, id handler, const std::string& scheme) {
  msg<void>(configuration, "setURLSchemeHandler:forURLScheme:", handler, NSString_from(scheme));
}

void WKWebViewConfiguration_allow_script_windows(id configuration) {
  msg<void>(msg(configuration, "preferences"), "setJavaScriptCanOpenWindowsAutomatically:", YES);
}

void WKWebViewConfiguration_set_javascript_enabled(id configuration, bool enabled) {
  msg<void>(msg(configuration, "defaultWebpagePreferences"),
            "setAllowsContentJavaScript:", enabled ? YES : NO);
}

Retained WKUserContentController_create() {
  return Retained::adopt(msg(msg(class_object("WKUserContentController"), "alloc"), "init"));
}

void WKUserContentController_add_script(id controller, const std::string& source, bool main_frame_only) {
  Retained script =
      Retained::adopt(msg(msg(class_object("WKUserScript"), "alloc"),
                          "initWithSource:injectionTime:forMainFrameOnly:", NSString_from(source),
                          kUserScriptAtDocumentStart, main_frame_only ? YES : NO));
  msg<void>(controller, "addUserScript:", script.get());
}

Retained WKWebView_create(NSRect frame, id configuration) {
  return Retained::adopt(
      msg(msg(class_object("WKWebView"), "alloc"), "initWithFrame:configuration:", frame, configuration));
}

void WKWebView_set_navigation_delegate(id view, id delegate) {
  msg<void>(view, "setNavigationDelegate:", delegate);
}

void WKWebView_set_ui_delegate(id view, id delegate) { msg<void>(view, "setUIDelegate:", delegate); }

void WKWebView_set_custom_user_agent(id view, const std::string& user_agent) {
  msg<void>(view, "setCustomUserAgent:", NSString_from(user_agent));
}

bool WKWebView_load_url(id view, const std::string& url) {
  id ns_url = NSURL_from(url);
  if (ns_url == nullptr) return false;
  msg(view, "loadRequest:", NSURLRequest_with_url(ns_url));
  return true;
}

void WKWebView_evaluate_javascript(id view, const std::string& script) {
  msg<void>(view, "evaluateJavaScript:completionHandler:", NSString_from(script), static_cast<id>(nullptr));
}

void WKWebView_stop_loading(id view) { msg<void>(view, "stopLoading"); }

std::string WKWebView_url(id view) { return NSURL_absolute_string(msg(view, "URL")); }

bool WKWebView_is_loading(id view) { return msg<BOOL>(view, "isLoading") != NO; }

std::string WKWebView_history_url(id view) {
  id item = msg(msg(view, "backForwardList"), "currentItem");
  return item != nullptr ? NSURL_absolute_string(msg(item, "URL")) : std::string();
}

void WKWebView_reload(id view) { msg(view, "reload"); }

void WKWebView_observe_url(id view, id observer) {
  msg<void>(view, "addObserver:forKeyPath:options:context:", observer, NSString_from("URL"),
            kKeyValueObservingNew, static_cast<void*>(nullptr));
}

void WKWebView_unobserve_url(id view, id observer) {
  msg<void>(view, "removeObserver:forKeyPath:", observer, NSString_from("URL"));
}

void WKWebView_set_under_page_background_rgba(id view, double red, double green, double blue, double alpha) {
  // From macOS 12 on; older systems show the window's background colour alone.
  if (!responds_to(view, "setUnderPageBackgroundColor:")) return;
  id color = msg(class_object("NSColor"), "colorWithSRGBRed:green:blue:alpha:", static_cast<CGFloat>(red),
                 static_cast<CGFloat>(green), static_cast<CGFloat>(blue), static_cast<CGFloat>(alpha));
  msg<void>(view, "setUnderPageBackgroundColor:", color);
}

void WKWebView_set_inspectable(id view, bool inspectable) {
  // From macOS 13.3 on; earlier systems offer no public switch.
  if (responds_to(view, "setInspectable:")) msg<void>(view, "setInspectable:", inspectable ? YES : NO);
}

void WKWebView_set_allows_link_preview(id view, bool allowed) {
  msg<void>(view, "setAllowsLinkPreview:", allowed ? YES : NO);
}

void WKWebView_set_allows_magnification(id view, bool allowed) {
  msg<void>(view, "setAllowsMagnification:", allowed ? YES : NO);
}

void NSView_fill_superview(id view) {
  msg<void>(view, "setAutoresizingMask:", kViewWidthSizable | kViewHeightSizable);
}

NSRect NSView_frame(id view) { return msg_stret<NSRect>(view, "frame"); }

NSRect NSView_bounds(id view) { return msg_stret<NSRect>(view, "bounds"); }

}  // namespace corvane::shell::cocoa
