/*
 * Wraps WKWebView, its configuration and its user content controller in plain functions that send
 * Objective-C messages. A configuration is created and filled in first, then handed to
 * WKWebView_create; after that the functions work on the live view. Features that depend on the
 * system's version are looked up with responds_to, and the function does nothing or reports a
 * fallback where they are absent.
 */
#include "shell/cocoa/cocoa.wkwebview.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

constexpr NSInteger kUserScriptAtDocumentStart = 0;
constexpr NSUInteger kKeyValueObservingNew = 1;
// Bits of one autoresizing mask, combined in NSView_fill_superview as 2 | 16 = 18.
constexpr NSUInteger kViewWidthSizable = 2;
constexpr NSUInteger kViewHeightSizable = 16;

}  // namespace

// alloc and init return a reference the caller owns; adopt takes it over without another retain,
// which would leak the object.
Retained WKWebViewConfiguration_create() {
  return Retained::adopt(msg(msg(class_object("WKWebViewConfiguration"), "alloc"_sel), "init"_sel));
}

// The default store is shared and kept on disk. Each non-persistent one is new and in memory, so
// two configurations set up that way share no cookies.
void WKWebViewConfiguration_set_data_store(id configuration, bool persistent) {
  id store = msg(class_object("WKWebsiteDataStore"),
                 persistent ? "defaultDataStore"_sel : "nonPersistentDataStore"_sel);
  msg<void>(configuration, "setWebsiteDataStore:"_sel, store);
}

void WKWebViewConfiguration_set_user_content_controller(id configuration, id controller) {
  msg<void>(configuration, "setUserContentController:"_sel, controller);
}

// Must happen before the view is created. WebKit raises an exception for a scheme it handles
// itself, such as https, and for one registered twice.
void WKWebViewConfiguration_set_url_scheme_handler(id configuration, id handler, const std::string& scheme) {
  msg<void>(configuration, "setURLSchemeHandler:forURLScheme:"_sel, handler, NSString_from(scheme));
}

// Changes the configuration's own preferences object in place, unlike the page preferences below,
// which have to be assigned back.
void WKWebViewConfiguration_allow_script_windows(id configuration, bool allowed) {
  msg<void>(msg(configuration, "preferences"_sel), "setJavaScriptCanOpenWindowsAutomatically:"_sel,
            allowed ? YES : NO);
}

void WKWebViewConfiguration_set_javascript_enabled(id configuration, bool enabled) {
  // The configuration hands out a copy of its preferences; changing that copy changes
  // nothing, so a preferences object of our own is assigned.
  Retained preferences =
      Retained::adopt(msg(msg(class_object("WKWebpagePreferences"), "alloc"_sel), "init"_sel));
  // Concerns the scripts of the page's content only; scripts the application evaluates or adds as
  // user scripts still run.
  msg<void>(preferences.get(), "setAllowsContentJavaScript:"_sel, enabled ? YES : NO);
  msg<void>(configuration, "setDefaultWebpagePreferences:"_sel, preferences.get());
}

Retained WKUserContentController_create() {
  return Retained::adopt(msg(msg(class_object("WKUserContentController"), "alloc"_sel), "init"_sel));
}

// The script runs at document start, before the page's own scripts. The controller retains it, so
// the local reference may go at the end.
void WKUserContentController_add_script(id controller, const std::string& source, bool main_frame_only) {
  Retained script = Retained::adopt(msg(
      msg(class_object("WKUserScript"), "alloc"_sel), "initWithSource:injectionTime:forMainFrameOnly:"_sel,
      NSString_from(source), kUserScriptAtDocumentStart, main_frame_only ? YES : NO));
  msg<void>(controller, "addUserScript:"_sel, script.get());
}

// WKWebView copies the configuration, so replacing its data store or adding a scheme handler
// afterwards does not reach this view.
Retained WKWebView_create(NSRect frame, id configuration) {
  return Retained::adopt(msg(msg(class_object("WKWebView"), "alloc"_sel), "initWithFrame:configuration:"_sel,
                             frame, configuration));
}

// The view holds its delegates weakly, this one and the UI delegate alike; the caller must keep
// them alive.
void WKWebView_set_navigation_delegate(id view, id delegate) {
  msg<void>(view, "setNavigationDelegate:"_sel, delegate);
}

void WKWebView_set_ui_delegate(id view, id delegate) { msg<void>(view, "setUIDelegate:"_sel, delegate); }

void WKWebView_set_custom_user_agent(id view, const std::string& user_agent) {
  msg<void>(view, "setCustomUserAgent:"_sel, NSString_from(user_agent));
}

// False means the text is not a usable URL and nothing was loaded. True means only that the load
// was requested; its failure reaches the navigation delegate.
bool WKWebView_load_url(id view, const std::string& url) {
  id ns_url = NSURL_from(url);
  if (ns_url == nullptr) return false;
  msg(view, "loadRequest:"_sel, NSURLRequest_with_url(ns_url));
  return true;
}

// With no completion handler, both the script's result and its errors are dropped.
void WKWebView_evaluate_javascript(id view, const std::string& script) {
  msg<void>(view, "evaluateJavaScript:completionHandler:"_sel, NSString_from(script),
            static_cast<id>(nullptr));
}

void WKWebView_stop_loading(id view) { msg<void>(view, "stopLoading"_sel); }

std::string WKWebView_url(id view) { return NSURL_absolute_string(msg(view, "URL"_sel)); }

bool WKWebView_is_loading(id view) { return msg<BOOL>(view, "isLoading"_sel) != NO; }

// Takes the address from the current history entry, which does not exist until a first page has
// been committed; the result is then empty.
std::string WKWebView_history_url(id view) {
  id item = msg(msg(view, "backForwardList"_sel), "currentItem"_sel);
  return item != nullptr ? NSURL_absolute_string(msg(item, "URL"_sel)) : std::string();
}

void WKWebView_reload(id view) { msg(view, "reload"_sel); }

// Each call needs one matching WKWebView_unobserve_url: key-value observing does not retain the
// observer, and removing one that is not registered raises an exception.
void WKWebView_observe_url(id view, id observer) {
  msg<void>(view, "addObserver:forKeyPath:options:context:"_sel, observer, NSString_from("URL"),
            kKeyValueObservingNew, static_cast<void*>(nullptr));
}

void WKWebView_unobserve_url(id view, id observer) {
  msg<void>(view, "removeObserver:forKeyPath:"_sel, observer, NSString_from("URL"));
}

void WKWebView_set_under_page_background_rgba(id view, double red, double green, double blue, double alpha) {
  // From macOS 12 on; older systems show the window's background colour alone.
  if (!responds_to(view, "setUnderPageBackgroundColor:"_sel)) return;
  id color = msg(class_object("NSColor"), "colorWithSRGBRed:green:blue:alpha:"_sel, static_cast<CGFloat>(red),
                 static_cast<CGFloat>(green), static_cast<CGFloat>(blue), static_cast<CGFloat>(alpha));
  msg<void>(view, "setUnderPageBackgroundColor:"_sel, color);
}

void WKWebView_set_inspectable(id view, bool inspectable) {
  // From macOS 13.3 on; earlier systems offer no public switch.
  if (responds_to(view, "setInspectable:"_sel))
    msg<void>(view, "setInspectable:"_sel, inspectable ? YES : NO);
}

void WKWebView_set_allows_link_preview(id view, bool allowed) {
  msg<void>(view, "setAllowsLinkPreview:"_sel, allowed ? YES : NO);
}

void WKWebView_set_allows_magnification(id view, bool allowed) {
  msg<void>(view, "setAllowsMagnification:"_sel, allowed ? YES : NO);
}

// Returns false where the system has no page zoom; WKWebView_page_zoom reports 1.0 there, so both
// agree that the level is unchanged.
bool WKWebView_set_page_zoom(id view, double level) {
  if (!responds_to(view, "setPageZoom:"_sel)) return false;
  msg<void>(view, "setPageZoom:"_sel, static_cast<CGFloat>(level));
  return true;
}

double WKWebView_page_zoom(id view) {
  return responds_to(view, "pageZoom"_sel) ? msg<CGFloat>(view, "pageZoom"_sel) : 1.0;
}

void WKWebView_go_back(id view) {
  if (msg<BOOL>(view, "canGoBack"_sel)) msg<id>(view, "goBack"_sel);
}

void WKWebView_go_forward(id view) {
  if (msg<BOOL>(view, "canGoForward"_sel)) msg<id>(view, "goForward"_sel);
}

// True means the print sheet was started, not that anything was printed: no delegate is passed, so
// the outcome is not reported.
bool WKWebView_print(id view, id window) {
  if (!responds_to(view, "printOperationWithPrintInfo:"_sel)) return false;
  id info = msg(class_object("NSPrintInfo"), "sharedPrintInfo"_sel);
  id operation = msg(view, "printOperationWithPrintInfo:"_sel, info);
  if (operation == nullptr) return false;
  // The operation's view starts with no size and would print blank pages.
  msg<void>(msg(operation, "view"_sel), "setFrame:"_sel, NSView_bounds(view));
  msg<void>(operation, "runOperationModalForWindow:delegate:didRunSelector:contextInfo:"_sel, window,
            static_cast<id>(nullptr), static_cast<SEL>(nullptr), static_cast<void*>(nullptr));
  return true;
}

// Check this before calling WKWebView_find, which sends the message without looking.
bool WKWebView_can_find(id view) {
  return responds_to(view, "findString:withConfiguration:completionHandler:"_sel);
}

// Searches without regard to case and wraps around at the end of the page. The answer comes later
// through `done`, which the block owns; a nil result counts as not found.
void WKWebView_find(id view, const std::string& text, bool backwards, std::function<void(bool found)> done) {
  Retained configuration =
      Retained::adopt(msg(msg(class_object("WKFindConfiguration"), "alloc"_sel), "init"_sel));
  msg<void>(configuration.get(), "setBackwards:"_sel, backwards ? YES : NO);
  msg<void>(configuration.get(), "setCaseSensitive:"_sel, NO);
  msg<void>(configuration.get(), "setWraps:"_sel, YES);
  Retained handler = make_block_with_object([done = std::move(done)](id result) {
    done(result != nullptr && msg<BOOL>(result, "matchFound"_sel) != NO);
  });
  msg<void>(view, "findString:withConfiguration:completionHandler:"_sel, NSString_from(text),
            configuration.get(), handler.get());
}

// Runs in the client world, where a page's own redefinition of getSelection is not seen. The nil
// frame stands for the main frame, so selections inside subframes stay.
void WKWebView_clear_selection(id view) {
  if (!responds_to(view, "evaluateJavaScript:inFrame:inContentWorld:completionHandler:"_sel)) return;
  msg<void>(view, "evaluateJavaScript:inFrame:inContentWorld:completionHandler:"_sel,
            NSString_from("getSelection().removeAllRanges()"), static_cast<id>(nullptr),
            msg(class_object("WKContentWorld"), "defaultClientWorld"_sel), static_cast<id>(nullptr));
}

void WKWebView_check_spelling_while_typing(id view) {
  if (!responds_to(view, "isContinuousSpellCheckingEnabled"_sel) ||
      !responds_to(view, "toggleContinuousSpellChecking:"_sel)) {
    return;
  }
  // The only switch is a toggle, so the state is read first; otherwise a second call would turn
  // checking off.
  if (!msg<BOOL>(view, "isContinuousSpellCheckingEnabled"_sel)) {
    msg<void>(view, "toggleContinuousSpellChecking:"_sel, static_cast<id>(nullptr));
  }
}

// Only follows later size changes of the superview; the frame must already fit when this is
// called.
void NSView_fill_superview(id view) {
  msg<void>(view, "setAutoresizingMask:"_sel, kViewWidthSizable | kViewHeightSizable);
}

// An NSRect is four doubles, too large for registers on x86-64, where such results need the
// struct-return form of the message call.
NSRect NSView_frame(id view) { return msg_stret<NSRect>(view, "frame"_sel); }

NSRect NSView_bounds(id view) { return msg_stret<NSRect>(view, "bounds"_sel); }

}  // namespace corvane::shell::cocoa
