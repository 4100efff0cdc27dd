#pragma once
// WKWebView with its configuration: data store, user content controller and user
// scripts, preferences, URL scheme handlers.

#include <functional>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

Retained WKWebViewConfiguration_create();
// The persistent store (website data kept between launches) or a fresh ephemeral one.
void WKWebViewConfiguration_set_data_store(id configuration, bool persistent);
void WKWebViewConfiguration_set_user_content_controller(id configuration, id controller);
void WKWebViewConfiguration_set_url_scheme_handler(id configuration, id handler, const std::string& scheme);
// Whether window.open from script reaches the UI delegate without a user gesture; when
// not, WebKit's popup blocker refuses those itself (also after an await in a click handler).
void WKWebViewConfiguration_allow_script_windows(id configuration, bool allowed);
void WKWebViewConfiguration_set_javascript_enabled(id configuration, bool enabled);

Retained WKUserContentController_create();
// A script run at document start, in the main frame only or in every frame.
void WKUserContentController_add_script(id controller, const std::string& source, bool main_frame_only);

Retained WKWebView_create(NSRect frame, id configuration);
void WKWebView_set_navigation_delegate(id view, id delegate);
void WKWebView_set_ui_delegate(id view, id delegate);
void WKWebView_set_custom_user_agent(id view, const std::string& user_agent);
// False when `url` is not a URL Foundation accepts.
bool WKWebView_load_url(id view, const std::string& url);
void WKWebView_evaluate_javascript(id view, const std::string& script);
void WKWebView_stop_loading(id view);
// The URL the view shows; empty when none.
std::string WKWebView_url(id view);
bool WKWebView_is_loading(id view);
// The URL of the current back-forward list item: the page last committed, which a
// provisional load has not yet replaced. Empty when the list has no item.
std::string WKWebView_history_url(id view);
void WKWebView_reload(id view);
// `observer` hears observeValueForKeyPath:ofObject:change:context: when the URL changes,
// same-document navigations included.
void WKWebView_observe_url(id view, id observer);
void WKWebView_unobserve_url(id view, id observer);
void WKWebView_set_under_page_background_rgba(id view, double red, double green, double blue, double alpha);
void WKWebView_set_inspectable(id view, bool inspectable);
void WKWebView_set_allows_link_preview(id view, bool allowed);
void WKWebView_set_allows_magnification(id view, bool allowed);
// Page zoom (macOS 11 and later; false where the system has none).
bool WKWebView_set_page_zoom(id view, double level);
double WKWebView_page_zoom(id view);
void WKWebView_go_back(id view);
void WKWebView_go_forward(id view);
// Shows the print panel for the page, as a sheet on `window` (macOS 11 and later; false
// where the system cannot print a web view).
bool WKWebView_print(id view, id window);
// Whether the view can find text in its page (macOS 11 and later).
bool WKWebView_can_find(id view);
// Looks for `text` in the page, in any case, from the selection on (forward or backwards,
// wrapping around at either end); the view selects the match and scrolls to it. `done` hears
// whether there was one.
void WKWebView_find(id view, const std::string& text, bool backwards, std::function<void(bool found)> done);
// Empties the page's selection (a match found), with a script of the shell's own run in a
// world apart from the page's scripts, which can neither see nor change it. The view runs
// it before any search asked after it.
void WKWebView_clear_selection(id view);
// Checks spelling as the user types, in every editable field.
void WKWebView_check_spelling_while_typing(id view);

// The view follows its superview's size.
void NSView_fill_superview(id view);
NSRect NSView_frame(id view);
NSRect NSView_bounds(id view);

}  // namespace corvane::shell::cocoa
