// The classes of ours that AppKit and WebKit call: each method finds the C++ object its
// instance speaks for and hands the call on. An instance whose object has gone (owner
// cleared) answers as AppKit's or WebKit's default would.

#include "shell/cocoa/cocoa.nsapplication.h"
#include "shell/cocoa/cocoa.nsmenu.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.unusernotificationcenter.h"
#include "shell/cocoa/cocoa.wknavigation.h"

namespace corvane::shell::cocoa {

namespace {

// The runtime's type encoding of BOOL differs between the two architectures.
#if defined(__x86_64__)
#define CORVANE_BOOL_TYPE "c"
#else
// BOOL is a C bool here, encoded "B", and a signed char on x86_64, encoded "c". The macro is a
// string literal so that it joins its neighbours: CORVANE_BOOL_TYPE "@:@" becomes "B@:@" here and
// "c@:@" there.
#define CORVANE_BOOL_TYPE "B"
#endif

// --- the window ---

BOOL window_can_become_key(id self, SEL) {
  // Answers both canBecomeKeyWindow and canBecomeMainWindow, so a window that is not focusable can
  // become neither. The condition groups as (no owner or focusable) ? YES : NO.
  const CocoaWindow* window = owner<CocoaWindow>(self);
  return window == nullptr || window->focusable() ? YES : NO;
}

// --- the window's delegate ---

BOOL window_should_close(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->should_close();
  return YES;
}

// NSWindow's close sends this without asking windowShouldClose: first, so it also sees closes that
// the method above never hears of.
void window_will_close(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->will_close();
}

void window_did_move(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->moved();
}

void window_did_resize(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->resized();
}

// Key status is what the shell reports as focus: gaining it delivers Focused, and losing it
// delivers Blurred through the next function.
void window_did_become_key(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->deliver({WindowEventKind::Focused});
}

void window_did_resign_key(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->deliver({WindowEventKind::Blurred});
}

// AppKit sends this when the window's scale factor or colour space changes, for instance when it
// is dragged from a 1x display to a 2x one.
void window_did_change_backing(id self, SEL, id) {
  if (CocoaWindow* window = owner<CocoaWindow>(self)) window->backing_changed();
}

// --- the webview's navigation and UI delegate ---

void decide_navigation(id self, SEL, id, id action, id decision_handler) {
  // WebKit needs the decision handler called exactly once and raises an exception if it is
  // dropped. Both outcomes therefore meet in a single call, made as soon as the webview has
  // returned its policy.
  CocoaWebview* webview = owner<CocoaWebview>(self);
  call_block_with_integer(decision_handler,
                          webview != nullptr ? webview->decide_navigation(action) : kNavigationAllow);
}

// The same single call as for navigation actions, but asked once the response headers are known,
// so the webview can judge by what the server sent.
void decide_response(id self, SEL, id, id response, id decision_handler) {
  CocoaWebview* webview = owner<CocoaWebview>(self);
  call_block_with_integer(decision_handler,
                          webview != nullptr ? webview->decide_response(response) : kResponseAllow);
}

// webView:navigationAction:didBecomeDownload: and webView:navigationResponse:didBecomeDownload:
void became_download(id self, SEL, id, id, id download) {
  // Both selectors pass the view, then the action or response, then the download. The download is
  // thus the third object either way, and one function can serve the two.
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->became_download(download);
}

// The first step of a main-frame load. A load that goes well continues with committed and then
// load_finished; load_failed can cut in after either this step or the commit.
void provisional_started(id self, SEL, id, id) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->provisional_started();
}

void committed(id self, SEL, id, id) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->committed();
}

void load_finished(id self, SEL, id, id) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->load_ended();
}

// Registered for both the provisional failure and the one after the commit, so the webview may get
// here with or without a preceding committed().
void load_failed(id self, SEL, id, id, id error) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->load_failed(error);
}

// Returning null tells WebKit that no window was opened. A view that is returned must have been
// built on this very configuration, or WebKit raises an exception; CocoaApp::create_window keeps
// to that by using the request's configuration instead of making its own.
id create_web_view(id self, SEL, id, id configuration, id action, id features) {
  CocoaWebview* webview = owner<CocoaWebview>(self);
  return webview != nullptr ? webview->create_popup(configuration, action, features) : nullptr;
}

void web_view_did_close(id self, SEL, id) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->page_closed();
}

void content_process_terminated(id self, SEL, id) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->content_process_ended();
}

// The type says whether the page wants the camera, the microphone or both, and a single decision
// covers the whole request. With no webview left to apply a policy, the answer is a denial.
void request_media_capture(id self, SEL, id, id, id, NSInteger type, id decision_handler) {
  CocoaWebview* webview = owner<CocoaWebview>(self);
  call_block_with_integer(decision_handler,
                          webview != nullptr ? webview->decide_media_capture(type) : kPermissionDeny);
}

// Without its webview (the window is closing) a dialog is answered as if cancelled.
void run_alert(id self, SEL, id, id message, id frame, id completion) {
  // The return matters: the webview takes over the completion block, and falling through would
  // call it a second time. WebKit requires exactly one call, and the page's script stays blocked
  // in alert() until it comes.
  if (CocoaWebview* webview = owner<CocoaWebview>(self))
    return webview->run_alert(message, frame, completion);
  call_block(completion);
}

void run_confirm(id self, SEL, id, id message, id frame, id completion) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self))
    return webview->run_confirm(message, frame, completion);
  // False is the Cancel button, so the page's confirm() returns false.
  call_block_with_bool(completion, false);
}

void run_prompt(id self, SEL, id, id prompt, id default_text, id frame, id completion) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self))
    return webview->run_prompt(prompt, default_text, frame, completion);
  // A null object makes the page's prompt() return null, which differs from an empty string, the
  // result of confirming an empty field.
  call_block_with_object(completion, nullptr);
}

void run_open_panel(id self, SEL, id, id parameters, id, id completion) {
  if (CocoaWebview* webview = owner<CocoaWebview>(self))
    return webview->run_open_panel(parameters, completion);
  // Null means that no files were chosen; the page's file input keeps waiting for this call, so it
  // cannot be left out.
  call_block_with_object(completion, nullptr);
}

void observe_value(id self, SEL, id, id, id, void*) {
  // The key path is not looked at, so whatever is observed through this delegate ends up as a URL
  // change. Observing a second property would need a test of the key path here.
  if (CocoaWebview* webview = owner<CocoaWebview>(self)) webview->url_changed();
}

// --- the downloads' delegate ---

// Without its owner (the application is ending) a download is cancelled.
void download_decide_destination(id self, SEL, id download, id response, id suggested_name, id completion) {
  // The download waits for its destination until the completion block is called, and
  // CocoaDownloads takes on that duty together with the block.
  if (CocoaDownloads* downloads = owner<CocoaDownloads>(self))
    return downloads->decide_destination(download, response, suggested_name, completion);
  call_block_with_object(completion, nullptr);
}

void download_finished(id self, SEL, id download) {
  if (CocoaDownloads* downloads = owner<CocoaDownloads>(self)) downloads->finished(download);
}

// The last argument, WebKit's resume data, is not passed on, so a failed download cannot be
// continued from where it stopped.
void download_failed(id self, SEL, id download, id error, id) {
  if (CocoaDownloads* downloads = owner<CocoaDownloads>(self)) downloads->failed(download, error);
}

// --- the URL scheme handler ---

void start_scheme_task(id self, SEL, id view, id task) {
  // One handler instance serves the configurations of all windows and its owner is the
  // application, so the view has to go along to tell which webview asked.
  if (CocoaApp* app = owner<CocoaApp>(self)) app->start_scheme_task(view, task);
}

// Once this has returned, WebKit raises an exception if the task is sent a response, data or a
// finish, so the application must let go of it here.
void stop_scheme_task(id self, SEL, id, id task) {
  if (CocoaApp* app = owner<CocoaApp>(self)) app->stop_scheme_task(task);
}

// --- the page channels' message handler ---

void script_message_received(id self, SEL, id, id message) {
  // The handler is shared between windows as well; CocoaApp::script_message finds the sender by
  // the web view named in the message.
  if (CocoaApp* app = owner<CocoaApp>(self)) app->script_message(message);
}

// --- the notification center's delegate ---

void notification_response(id self, SEL, id, id response, id completion) {
  // Only the click needs an owner. The completion below is called either way, after clicked() has
  // returned, because the system waits for it to know that the response was handled.
  if (CocoaNotifications* notifications = owner<CocoaNotifications>(self)) {
    notifications->clicked(UNNotificationResponse_identifier(response));
  }
  call_block(completion);
}

// Without this method the system does not show a notification while the application is in front.
// The answer is a constant, so no owner is looked up.
void notification_will_present(id, SEL, id, id, id completion) {
  call_block_with_integer(completion, static_cast<NSInteger>(kPresentInFront));
}

// --- the application's delegate ---

NSUInteger should_terminate(id self, SEL, id) {
  // With an owner the answer is kTerminateLater, and the real one follows through
  // NSApplication_reply_to_terminate once the quit sequence has run. Without one there is no
  // sequence to wait for.
  CocoaApp* app = owner<CocoaApp>(self);
  return app != nullptr ? app->should_terminate() : kTerminateNow;
}

// With an owner this does not return: CocoaApp::will_terminate ends the process itself.
void will_terminate(id self, SEL, id) {
  if (CocoaApp* app = owner<CocoaApp>(self)) app->will_terminate();
}

BOOL terminate_after_last_window(id, SEL, id) {
  // The application stays when its last window closes, as macOS applications do; the
  // menu bar and the Dock icon remain, and Quit ends it.
  return NO;
}

BOOL should_handle_reopen(id self, SEL, id, BOOL has_visible_windows) {
  // Runs the application's own reopen step first; the YES below then lets AppKit carry on with its
  // usual handling of a click on the Dock icon.
  if (CocoaApp* app = owner<CocoaApp>(self)) app->reopen(has_visible_windows == YES);
  return YES;
}

// --- custom menu items ---

void menu_item_chosen(id self, SEL, id sender) {
  // The item's tag is an index into menu_item_ids_: tag 2 picks the third id.
  // CocoaApp::menu_item_chosen ignores a negative tag or one past the end.
  if (CocoaApp* app = owner<CocoaApp>(self)) app->menu_item_chosen(NSMenuItem_tag(sender));
}

// --- the find bar's search field ---

void find_text_changed(id self, SEL, id) {
  if (CocoaFindBar* bar = owner<CocoaFindBar>(self)) bar->text_changed();
}

}  // namespace

// These two methods are overrides, not delegate calls, hence a subclass of NSWindow. The static
// local registers the class once, on first use; the Objective-C runtime does not accept a second
// class of the same name. The other functions below do likewise.
Class window_class() {
  static Class cls =
      define_class("CorvaneWindow", "NSWindow", {},
                   {
                       {"canBecomeKeyWindow"_sel, method_imp(window_can_become_key), CORVANE_BOOL_TYPE "@:"},
                       {"canBecomeMainWindow"_sel, method_imp(window_can_become_key), CORVANE_BOOL_TYPE "@:"},
                   });
  return cls;
}

// Each encoding lists the return type, then self (@) and the selector (:), then the arguments.
// "v@:@" is thus a void method with one object argument, the notification.
Class window_delegate_class() {
  static Class cls = define_class(
      "CorvaneWindowDelegate", "NSObject", {"NSWindowDelegate"},
      {
          {"windowShouldClose:"_sel, method_imp(window_should_close), CORVANE_BOOL_TYPE "@:@"},
          {"windowWillClose:"_sel, method_imp(window_will_close), "v@:@"},
          {"windowDidMove:"_sel, method_imp(window_did_move), "v@:@"},
          {"windowDidResize:"_sel, method_imp(window_did_resize), "v@:@"},
          {"windowDidBecomeKey:"_sel, method_imp(window_did_become_key), "v@:@"},
          {"windowDidResignKey:"_sel, method_imp(window_did_resign_key), "v@:@"},
          {"windowDidChangeBackingProperties:"_sel, method_imp(window_did_change_backing), "v@:@"},
      });
  return cls;
}

// One instance acts as navigation delegate, UI delegate and key-value observer. In the encodings
// "@?" is a block, "q" an NSInteger and "^v" a plain pointer: "v@:@@@?" takes the view, the action
// and the decision block. A selector that the running macOS does not know is simply never called.
// Adding or dropping an entry changes behaviour, since WebKit falls back to its default for
// optional methods the class lacks.
Class webview_delegate_class() {
  static Class cls = define_class(
      "CorvaneWebViewDelegate", "NSObject", {"WKNavigationDelegate", "WKUIDelegate"},
      {
          {"webView:decidePolicyForNavigationAction:decisionHandler:"_sel, method_imp(decide_navigation),
           "v@:@@@?"},
          {"webView:decidePolicyForNavigationResponse:decisionHandler:"_sel, method_imp(decide_response),
           "v@:@@@?"},
          {"webView:navigationAction:didBecomeDownload:"_sel, method_imp(became_download), "v@:@@@"},
          {"webView:navigationResponse:didBecomeDownload:"_sel, method_imp(became_download), "v@:@@@"},
          {"webView:didStartProvisionalNavigation:"_sel, method_imp(provisional_started), "v@:@@"},
          {"webView:didCommitNavigation:"_sel, method_imp(committed), "v@:@@"},
          {"webView:didFinishNavigation:"_sel, method_imp(load_finished), "v@:@@"},
          {"webView:didFailNavigation:withError:"_sel, method_imp(load_failed), "v@:@@@"},
          {"webView:didFailProvisionalNavigation:withError:"_sel, method_imp(load_failed), "v@:@@@"},
          {"webViewWebContentProcessDidTerminate:"_sel, method_imp(content_process_terminated), "v@:@"},
          {"webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:"_sel,
           method_imp(create_web_view), "@@:@@@@"},
          {"webViewDidClose:"_sel, method_imp(web_view_did_close), "v@:@"},
          {"webView:requestMediaCapturePermissionForOrigin:initiatedByFrame:type:decisionHandler:"_sel,
           method_imp(request_media_capture), "v@:@@@q@?"},
          {"webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:"_sel,
           method_imp(run_alert), "v@:@@@@?"},
          {"webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:"_sel,
           method_imp(run_confirm), "v@:@@@@?"},
          {"webView:runJavaScriptTextInputPanelWithPrompt:defaultText:initiatedByFrame:completionHandler:"_sel,
           method_imp(run_prompt), "v@:@@@@@?"},
          {"webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:"_sel,
           method_imp(run_open_panel), "v@:@@@@?"},
          {"observeValueForKeyPath:ofObject:change:context:"_sel, method_imp(observe_value), "v@:@@@^v"},
      });
  return cls;
}

Class download_delegate_class() {
  static Class cls =
      define_class("CorvaneDownloadDelegate", "NSObject", {"WKDownloadDelegate"},
                   {
                       {"download:decideDestinationUsingResponse:suggestedFilename:completionHandler:"_sel,
                        method_imp(download_decide_destination), "v@:@@@@?"},
                       {"downloadDidFinish:"_sel, method_imp(download_finished), "v@:@"},
                       {"download:didFailWithError:resumeData:"_sel, method_imp(download_failed), "v@:@@@"},
                   });
  return cls;
}

Class scheme_handler_class() {
  static Class cls =
      define_class("CorvaneSchemeHandler", "NSObject", {"WKURLSchemeHandler"},
                   {
                       {"webView:startURLSchemeTask:"_sel, method_imp(start_scheme_task), "v@:@@"},
                       {"webView:stopURLSchemeTask:"_sel, method_imp(stop_scheme_task), "v@:@@"},
                   });
  return cls;
}

// "Q" is the 64-bit NSUInteger that the terminate reply is returned as. The reopen method has a
// BOOL at both ends, so its encoding joins to "B@:@B" or, on x86_64, "c@:@c".
Class app_delegate_class() {
  static Class cls =
      define_class("CorvaneAppDelegate", "NSObject", {"NSApplicationDelegate"},
                   {
                       {"applicationShouldTerminate:"_sel, method_imp(should_terminate), "Q@:@"},
                       {"applicationWillTerminate:"_sel, method_imp(will_terminate), "v@:@"},
                       {"applicationShouldTerminateAfterLastWindowClosed:"_sel,
                        method_imp(terminate_after_last_window), CORVANE_BOOL_TYPE "@:@"},
                       {"applicationShouldHandleReopen:hasVisibleWindows:"_sel,
                        method_imp(should_handle_reopen), CORVANE_BOOL_TYPE "@:@" CORVANE_BOOL_TYPE},
                   });
  return cls;
}

Class script_message_handler_class() {
  static Class cls = define_class("CorvaneScriptMessageHandler", "NSObject", {"WKScriptMessageHandler"},
                                  {
                                      {"userContentController:didReceiveScriptMessage:"_sel,
                                       method_imp(script_message_received), "v@:@@"},
                                  });
  return cls;
}

Class notification_delegate_class() {
  static Class cls =
      define_class("CorvaneNotificationDelegate", "NSObject", {"UNUserNotificationCenterDelegate"},
                   {
                       {"userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:"_sel,
                        method_imp(notification_response), "v@:@@@?"},
                       {"userNotificationCenter:willPresentNotification:withCompletionHandler:"_sel,
                        method_imp(notification_will_present), "v@:@@@?"},
                   });
  return cls;
}

// No protocol is needed, as menu items reach this object by target and action. The selector here
// must match the action set on the items, or choosing one finds no method.
Class menu_target_class() {
  static Class cls = define_class("CorvaneMenuTarget", "NSObject", {},
                                  {
                                      {"corvaneMenuItemChosen:"_sel, method_imp(menu_item_chosen), "v@:@"},
                                  });
  return cls;
}

// Also a plain target and action pair: the search field's action has to carry this same selector.
Class find_bar_target_class() {
  static Class cls = define_class("CorvaneFindBarTarget", "NSObject", {},
                                  {
                                      {"corvaneFindTextChanged:"_sel, method_imp(find_text_changed), "v@:@"},
                                  });
  return cls;
}

}  // namespace corvane::shell::cocoa
