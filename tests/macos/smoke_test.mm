// The Cocoa backend running on a Mac: the shell starts, its window loads a local page, the
// page's alert shows as a sheet with the page's text and is answered, the next page's
// download link saves its file where the download listener says (from macOS 11.3 on), an
// app page of a second window has window.Notification (denied: no signed bundle here) and
// sets the Dock badge while a foreign page has neither, Command-= zooms the page one step
// through the shell's key monitor (not a menu item), and the shell quits through the
// system's quit request, as a logout would ask, running its whole quit sequence first.
#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "config/app_config.h"
#include "lib/page_notifications.h"
#include "lib/unread_badge.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkdownload.h"
#include "shell/runtime.h"

namespace {

using namespace corvane;

constexpr const char* kScheme = "corvane-smoke";
constexpr double kTimeoutSeconds = 30;

constexpr const char* kPage = R"(<!doctype html><title>smoke</title><script>
addEventListener("load", () => { alert("smoke alert"); location.href = "corvane-smoke://page/answered"; });
</script>)";

constexpr const char* kDownloadText = "smoke download\n";
constexpr const char* kAnsweredPage =
    R"(<!doctype html><title>answered</title><a download="smoke.txt">x</a><script>
addEventListener("load", () => {
  const link = document.querySelector("a");
  link.href = URL.createObjectURL(new Blob(["smoke download\n"], {type: "text/plain"}));
  link.click();
});
</script>)";

// The app's pages, loaded with their https address as the document's (no network).
constexpr const char* kAppPage =
    R"(<!doctype html><title>app</title><script>addEventListener("load", () => navigator.setAppBadge(3));</script>)";
constexpr const char* kForeignPage = "<!doctype html><title>foreign</title>";

struct Progress {
  bool alert_shown = false;
  bool page_went_on = false;
  bool downloaded = false;
  bool app_page_checked = false;
  bool foreign_page_checked = false;
  bool service_exit_hook = false;
  double zoom_level = 1.0;  // the last level the shell reported
};
Progress progress;

// Where the download lands; removed however the test ends.
std::string scratch_dir;
std::string download_path;

void remove_scratch() {
  if (!download_path.empty()) unlink(download_path.c_str());
  if (!scratch_dir.empty()) rmdir(scratch_dir.c_str());
}

void finish(const char* failure) {
  remove_scratch();
  if (failure != nullptr) std::fprintf(stderr, "cocoa smoke test: %s\n", failure);
  std::fflush(stderr);
  std::_Exit(failure == nullptr ? 0 : 1);
}

bool holds_text(NSView* view, NSString* text) {
  if ([view isKindOfClass:NSTextField.class] && [((NSTextField*)view).stringValue isEqualToString:text])
    return true;
  for (NSView* child in view.subviews) {
    if (holds_text(child, text)) return true;
  }
  return false;
}

// Answers the alert's sheet once it shows; looks again every tenth of a second.
void answer_alert(NSWindow* window) {
  NSWindow* sheet = window.attachedSheet;
  if (sheet == nil) {
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC / 10), dispatch_get_main_queue(), ^{
      answer_alert(window);
    });
    return;
  }
  if (!holds_text(sheet.contentView, @"smoke alert")) finish("the sheet does not show the page's alert text");
  progress.alert_shown = true;
  [window endSheet:sheet returnCode:NSAlertFirstButtonReturn];
}

// Asks the page `script` every tenth of a second until the answer is `expected` and
// `ready` holds, then runs `then`; the overall timeout ends a wait that never succeeds.
void wait_for_page(WKWebView* view, NSString* script, NSString* expected, BOOL (^ready)(void),
                   void (^then)(void)) {
  [view evaluateJavaScript:script
         completionHandler:^(id answer, NSError*) {
           if ([answer isKindOfClass:NSString.class] && [answer isEqualToString:expected] && ready())
             return then();
           dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC / 10), dispatch_get_main_queue(), ^{
             wait_for_page(view, script, expected, ready, then);
           });
         }];
}

void load(WKWebView* view, const char* page, NSString* address) {
  [view loadHTMLString:@(page) baseURL:[NSURL URLWithString:address]];
}

// The app page: window.Notification there, denied without a signed bundle, and its badge
// on the Dock; then a foreign page: neither, and the badge gone.
void check_page_features(WKWebView* view, void (^done)(void)) {
  NSDockTile* tile = NSApp.dockTile;
  load(view, kAppPage, @"https://app.corvane.com/inbox");
  wait_for_page(
      view, @"typeof window.Notification + ' ' + Notification.permission", @"function denied",
      ^BOOL {
        return [tile.badgeLabel isEqualToString:@"3"];
      },
      ^{
        progress.app_page_checked = true;
        load(view, kForeignPage, @"https://example.com/");
        wait_for_page(
            view,
            @"location.hostname + ' ' + typeof window.Notification + ' ' + typeof navigator.setAppBadge",
            @"example.com undefined undefined",
            ^BOOL {
              return tile.badgeLabel == nil;
            },
            ^{
              progress.foreign_page_checked = true;
              done();
            });
      });
}

struct ExitHook : shell::Service {
  std::string name() const override { return "smoke"; }
  void exit(shell::App&) override { progress.service_exit_hook = true; }
};

}  // namespace

int main() {
  @autoreleasepool {
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kTimeoutSeconds * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), ^{
                     finish("timed out");
                   });

    char scratch_template[] = "/tmp/corvane-smoke-XXXXXX";
    if (mkdtemp(scratch_template) == nullptr) finish("no scratch folder");
    scratch_dir = scratch_template;
    // As the menu's Quit, the Dock or a logout asks, once the page checks are done too.
    const auto quit = [] {
      dispatch_async(dispatch_get_main_queue(), ^{
        if (progress.foreign_page_checked) [NSApp terminate:nil];
      });
    };
    const bool downloads = shell::cocoa::WKDownload_supported();

    shell::Builder builder;
    builder.service(std::make_shared<ExitHook>());
    builder.schemes[kScheme] = [=](const shell::SchemeRequest& request, shell::SchemeResponder respond) {
      if (request.uri.find("/answered") != std::string::npos) {
        progress.page_went_on = true;
        respond(shell::SchemeResponse{
            200, "text/html", {}, downloads ? kAnsweredPage : "<title>answered</title>"});
        if (!downloads) quit();
        return;
      }
      respond(shell::SchemeResponse{200, "text/html", {}, kPage});
    };
    builder.downloads = [=](shell::App&, shell::DownloadEvent& event) {
      switch (event.kind) {
        case shell::DownloadEventKind::Started:
          if (event.suggested_name != "smoke.txt") finish(("suggested name " + event.suggested_name).c_str());
          if (event.webview_label != "main") finish("the download names no webview");
          download_path = scratch_dir + "/" + event.suggested_name;
          *event.destination = download_path;
          return;
        case shell::DownloadEventKind::Finished: {
          std::ifstream file(download_path, std::ios::binary);
          std::stringstream bytes;
          bytes << file.rdbuf();
          if (bytes.str() != kDownloadText) finish("the downloaded file does not hold what the page saved");
          progress.downloaded = true;
          quit();
          return;
        }
        case shell::DownloadEventKind::Failed:
          finish(("the download failed: " + event.error).c_str());
      }
    };
    builder.zoom.changed = [](double level) { progress.zoom_level = level; };
    builder.setup = [downloads](shell::App& app) -> Status {
      shell::WindowSpec window_spec;
      window_spec.settings.label = "main";
      window_spec.settings.title = "Smoke";
      window_spec.settings.url = std::string(kScheme) + "://page/index.html";
      auto window = app.create_window(window_spec);
      if (!window) return fail(window.error());
      auto* cocoa_window = dynamic_cast<shell::cocoa::CocoaWindow*>(*window);
      NSWindow* ns_window = cocoa_window->ns_window();
      dispatch_async(dispatch_get_main_queue(), ^{
        answer_alert(ns_window);
      });
      // Command-=, as the keyboard sends it: the event goes through the application's queue,
      // where the shell's local monitor sees it before the page.
      NSEvent* zoom_in = [NSEvent keyEventWithType:NSEventTypeKeyDown
                                          location:NSZeroPoint
                                     modifierFlags:NSEventModifierFlagCommand
                                         timestamp:0
                                      windowNumber:ns_window.windowNumber
                                           context:nil
                                        characters:@"="
                       charactersIgnoringModifiers:@"="
                                         isARepeat:NO
                                           keyCode:24];
      [NSApp postEvent:zoom_in atStart:NO];

      shell::WindowSpec app_spec;
      app_spec.settings.label = "app";
      app_spec.settings.title = "App";
      const url::Url app_url = *url::Url::parse("https://app.corvane.com/");
      attach_page_notifications(app, app_spec, app_url);
      attach_unread_badge(app, app_spec, app_url);
      auto app_window = app.create_window(app_spec);
      if (!app_window) return fail(app_window.error());
      WKWebView* view =
          (WKWebView*)dynamic_cast<shell::cocoa::CocoaWindow*>(*app_window)->cocoa_webview().view();
      check_page_features(view, ^{
        if (progress.page_went_on && (!downloads || progress.downloaded)) [NSApp terminate:nil];
      });
      return {};
    };

    auto runtime = shell::build_runtime(std::move(builder), AppConfig{});
    if (!runtime) finish(("the shell did not start: " + runtime.error().message).c_str());
    (*runtime)->run([=](shell::App&, shell::RunEvent& event) {
      if (event.kind != shell::RunEventKind::Exit) return;
      if (!progress.alert_shown) finish("no alert was shown");
      if (!progress.page_went_on) finish("the page did not go on after the alert");
      if (downloads && !progress.downloaded) finish("the page's download was not saved");
      if (!progress.app_page_checked) finish("the app page had no Notification or Dock badge");
      if (!progress.foreign_page_checked)
        finish("the foreign page had the app page's APIs or kept the badge");
      if (!progress.service_exit_hook) finish("the services' exit hooks did not run before Exit");
      if (progress.zoom_level != 1.1) finish("Command-= did not zoom the page to 110%");
      // All well: the shell answers the system "yes", and the process ends with status 0
      // on AppKit's side. A "no" or no answer at all ends in the timeout.
      remove_scratch();
    });
    finish("the event loop returned: the system's quit request did not end the process");
  }
}
