// The Cocoa backend running on a Mac: the shell starts, its window loads a local page, the
// page's alert shows as a sheet with the page's text and is answered, the next page's
// download link saves its file where the download listener says (from macOS 11.3 on) with
// the quarantine mark, a table of page actions (with and without a real click) meets the
// shell's own policies, an app page of a second window has window.Notification (denied: no
// signed bundle here) and sets the Dock badge while a foreign page has neither, Command-=
// zooms the page one step through the shell's key monitor (not a menu item), Command-F opens
// the find bar over the second window's page, which tells a word found from one missing and
// closes on Escape, and the shell quits through the system's quit request, as a logout would
// ask, running its whole quit sequence first.
#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "lib/external_open.h"
#include "lib/page_notifications.h"
#include "lib/popups.h"
#include "lib/unread_badge.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkdownload.h"
#include "shell/runtime.h"

namespace {

using namespace corvane;

constexpr const char* kScheme = "corvane-smoke";
constexpr double kTimeoutSeconds = 75;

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
constexpr const char* kForeignPage = "<!doctype html><title>foreign</title><p>A page of another site.</p>";

struct Progress {
  bool alert_shown = false;
  bool page_went_on = false;
  bool downloaded = false;
  bool app_page_checked = false;
  bool foreign_page_checked = false;
  bool actions_done = false;
  bool find_checked = false;
  bool service_exit_hook = false;
  double zoom_level = 1.0;  // the last level the shell reported
};
Progress progress;

// What a page action does, against what leaves the shell and what opens. A click is a real
// one: mouse events posted to the window, which reach the backend's input monitor and the
// page alike. Every action page fills the window with its element #t.
struct PageAction {
  const char* name;
  const char* body;
  bool click;
  bool launcher;     // a URL was handed to the system
  bool popup;        // a sign-in popup opened
  bool main_loaded;  // an app-host page was loaded in the main window
};

const PageAction kActions[] = {
    {"plain link", R"(<a id=t href="mailto:link@corvane.test">mail</a>)", true, true, false, false},
    {"location.href in a click handler",
     R"(<button id=t onclick="location.href = 'mailto:handler@corvane.test'">mail</button>)", true, true, false,
     false},
    {"form submit", R"(<form action="mailto:form@corvane.test"><button id=t>send</button></form>)", true, true,
     false, false},
    {"timer", R"(<script>setTimeout(() => { location.href = "mailto:timer@corvane.test"; }, 300);</script>)", false,
     false, false, false},
    {"self-navigating iframe",
     R"(<iframe srcdoc="<script>location.href = 'mailto:frame@corvane.test';</script>"></iframe>)", false, false,
     false, false},
    {"a.click() from a timer",
     R"(<a id=t href="mailto:scripted@corvane.test">mail</a>
<script>setTimeout(() => document.getElementById("t").click(), 300);</script>)",
     false, false, false, false},
    {"window.open after an await in a click",
     R"(<button id=t onclick="(async () => {
  await new Promise((done) => setTimeout(done, 300));
  window.open('about:blank');
  window.open('https://app.corvane.com/after-await');
  window.open('https://outside.corvane.test/');
})()">open</button>)",
     true, true, true, true},
};

constexpr const char* kActionHead =
    "<!doctype html><title>action</title><style>#t{position:fixed;inset:0;width:100%;height:100%}</style>";

// What the shell did during one action.
struct Seen {
  std::vector<std::string> launched;
  std::vector<std::string> main_loads;
};
Seen seen;

shell::App* smoke_app = nullptr;
NSWindow* main_ns_window = nil;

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

void after(double seconds, void (^block)(void)) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), block);
}

// A left click in the middle of the main window, as the window system delivers one.
void click_middle() {
  [NSApp activateIgnoringOtherApps:YES];
  [main_ns_window makeKeyAndOrderFront:nil];
  NSView* content = main_ns_window.contentView;
  const NSPoint middle = [content convertPoint:NSMakePoint(NSMidX(content.bounds), NSMidY(content.bounds))
                                        toView:nil];
  for (NSEventType type : {NSEventTypeLeftMouseDown, NSEventTypeLeftMouseUp}) {
    NSEvent* event = [NSEvent mouseEventWithType:type
                                        location:middle
                                   modifierFlags:0
                                       timestamp:NSProcessInfo.processInfo.systemUptime
                                    windowNumber:main_ns_window.windowNumber
                                         context:nil
                                     eventNumber:0
                                      clickCount:1
                                        pressure:1.0];
    [NSApp postEvent:event atStart:NO];
  }
}

// Runs `then` once `ready` holds, asking every tenth of a second; the overall timeout ends a
// wait that never succeeds.
void wait_until(BOOL (^ready)(void), void (^then)(void)) {
  if (ready()) return then();
  after(0.1, ^{
    wait_until(ready, then);
  });
}

// A key press, as the keyboard sends it, through the application's queue.
void press_key(NSWindow* window, NSEventModifierFlags flags, NSString* characters, unsigned short key_code) {
  NSEvent* event = [NSEvent keyEventWithType:NSEventTypeKeyDown
                                    location:NSZeroPoint
                               modifierFlags:flags
                                   timestamp:0
                                windowNumber:window.windowNumber
                                     context:nil
                                  characters:characters
                 charactersIgnoringModifiers:characters
                                   isARepeat:NO
                                     keyCode:key_code];
  [NSApp postEvent:event atStart:NO];
}

NSSearchField* search_field_in(NSView* view) {
  if ([view isKindOfClass:NSSearchField.class]) return (NSSearchField*)view;
  for (NSView* child in view.subviews) {
    if (NSSearchField* field = search_field_in(child)) return field;
  }
  return nil;
}

// Types `text` into the find bar's field as far as the field tells its target.
void type_search(NSSearchField* field, NSString* text) {
  field.stringValue = text;
  [field sendAction:field.action to:field.target];
}

// Command-F shows the find bar's field over the page; a word the page lacks says
// "No matches", one it has takes that away; Escape hides the bar.
void check_find(NSWindow* window, void (^done)(void)) {
  press_key(window, NSEventModifierFlagCommand, @"f", 3);
  wait_until(
      ^BOOL {
        NSSearchField* field = search_field_in(window.contentView);
        return field != nil && !field.superview.hidden;
      },
      ^{
        NSSearchField* field = search_field_in(window.contentView);
        type_search(field, @"xylophone");
        wait_until(
            ^BOOL {
              return holds_text(window.contentView, @"No matches");
            },
            ^{
              type_search(field, @"another");
              wait_until(
                  ^BOOL {
                    return !holds_text(window.contentView, @"No matches");
                  },
                  ^{
                    press_key(window, 0, @"\x1b", 53);
                    wait_until(
                        ^BOOL {
                          return field.superview.hidden;
                        },
                        ^{
                          progress.find_checked = true;
                          done();
                        });
                  });
            });
      });
}

// As the menu's Quit, the Dock or a logout asks, once the page actions and the page checks
// of the second window are both done.
void quit_when_done() {
  if (!progress.actions_done || !progress.find_checked) return;
  dispatch_async(dispatch_get_main_queue(), ^{
    [NSApp terminate:nil];
  });
}

// Loads action `index`, clicks when it asks, and judges what happened once its timers
// have run; then the next one. Each action starts more than a second after the last
// click, so none inherits another's.
void run_action(size_t index) {
  if (index == std::size(kActions)) {
    progress.actions_done = true;
    return quit_when_done();
  }
  seen = {};
  shell::Window* main_window = smoke_app->window("main");
  if (main_window == nullptr || main_window->webview() == nullptr) finish("the main window went away");
  (void)main_window->webview()->navigate(std::string(kScheme) + "://page/action/" + std::to_string(index));
  after(1.0, ^{
    if (kActions[index].click) click_middle();
  });
  after(3.0, ^{
    const PageAction& action = kActions[index];
    shell::Window* popup = nullptr;
    for (shell::Window* window : smoke_app->windows()) {
      if (window->label() != "main" && window->label() != "app") popup = window;
    }
    const bool launched = !seen.launched.empty();
    const bool loaded = !seen.main_loads.empty();
    if (launched != action.launcher || (popup != nullptr) != action.popup || loaded != action.main_loaded) {
      finish((std::string(action.name) + ": launcher " + (launched ? "called" : "not called") + ", popup " +
              (popup != nullptr ? "created" : "not created") + ", main window " +
              (loaded ? "loaded" : "not loaded"))
                 .c_str());
    }
    if (popup != nullptr) (void)popup->close();
    run_action(index + 1);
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
    const bool downloads = shell::cocoa::WKDownload_supported();

    shell::Builder builder;
    builder.service(std::make_shared<ExitHook>());
    builder.schemes[kScheme] = [=](const shell::SchemeRequest& request, shell::SchemeResponder respond) {
      if (const size_t at = request.uri.find("/action/"); at != std::string::npos) {
        const size_t index = std::stoul(request.uri.substr(at + 8));
        respond(shell::SchemeResponse{200, "text/html", {}, std::string(kActionHead) + kActions[index].body});
        return;
      }
      if (request.uri.find("/answered") != std::string::npos) {
        progress.page_went_on = true;
        respond(shell::SchemeResponse{
            200, "text/html", {}, downloads ? kAnsweredPage : "<title>answered</title>"});
        if (!downloads)
          after(1.0, ^{
            run_action(0);
          });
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
          if (getxattr(download_path.c_str(), "com.apple.quarantine", nullptr, 0, 0, 0) < 0)
            finish("the downloaded file carries no quarantine mark");
          progress.downloaded = true;
          after(0.1, ^{
            run_action(0);
          });
          return;
        }
        case shell::DownloadEventKind::Failed:
          finish(("the download failed: " + event.error).c_str());
      }
    };
    builder.zoom.changed = [](double level) { progress.zoom_level = level; };
    builder.setup = [](shell::App& app) -> Status {
      // The shell's own way out and new-window policy; the test's pages stay, app-host
      // pages are noted instead of loaded.
      auto way_out =
          std::make_shared<UserInitiatedOpener>([](const std::string& url) { seen.launched.push_back(url); });
      const OpenExternally open = [way_out](const std::string& url, const shell::RequestContext& context) {
        way_out->request(url, context);
      };
      shell::WindowSpec window_spec;
      window_spec.settings.label = "main";
      window_spec.settings.title = "Smoke";
      window_spec.settings.url = std::string(kScheme) + "://page/index.html";
      window_spec.navigation_policy = [open](const std::string& url, const shell::RequestContext& context) {
        if (url.starts_with("mailto:")) {
          open(url, context);
          return false;
        }
        if (url.starts_with("https://app.corvane.com/")) seen.main_loads.push_back(url);
        return !url.starts_with("https:");
      };
      window_spec.new_window_policy =
          main_new_window_policy(app, url::Url::parse("https://app.corvane.com/").value(), open);
      auto window = app.create_window(window_spec);
      if (!window) return fail(window.error());
      auto* cocoa_window = dynamic_cast<shell::cocoa::CocoaWindow*>(*window);
      NSWindow* ns_window = cocoa_window->ns_window();
      smoke_app = &app;
      main_ns_window = ns_window;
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
      auto* cocoa_app_window = dynamic_cast<shell::cocoa::CocoaWindow*>(*app_window);
      WKWebView* view = (WKWebView*)cocoa_app_window->cocoa_webview().view();
      NSWindow* app_ns_window = cocoa_app_window->ns_window();
      check_page_features(view, ^{
        check_find(app_ns_window, ^{
          quit_when_done();
        });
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
      if (!progress.actions_done) finish("the page actions did not all run");
      if (!progress.find_checked) finish("the find bar did not open, search and close");
      if (!progress.service_exit_hook) finish("the services' exit hooks did not run before Exit");
      if (progress.zoom_level != 1.1) finish("Command-= did not zoom the page to 110%");
      // All well: the shell answers the system "yes", and the process ends with status 0
      // on AppKit's side. A "no" or no answer at all ends in the timeout.
      remove_scratch();
    });
    finish("the event loop returned: the system's quit request did not end the process");
  }
}
