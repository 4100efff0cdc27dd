// The Cocoa backend is plain C++ over the Objective-C runtime, so no compiler sees what it
// sends. This program holds it against Apple's SDK: built with -Wundeclared-selector and
// -Werror=unguarded-availability-new for macOS 11, and run to compare type encodings.
#import <AppKit/AppKit.h>
#import <CoreServices/CoreServices.h>
#import <Network/Network.h>
#import <UserNotifications/UserNotifications.h>
#import <WebKit/WebKit.h>
#include <objc/runtime.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/cocoa/cocoa.load_errors.h"
#include "shell/cocoa/cocoa.nsevent.h"
#include "shell/cocoa/cocoa.nsview.h"
#include "shell/cocoa/cocoa.nswindow.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wknavigation.h"

// The selectors that are the backend's own: the actions of its menu items and of the find
// bar's search field.
@interface NSObject (CorvaneActions)
- (void)corvaneMenuItemChosen:(id)sender;
- (void)corvaneFindTextChanged:(id)sender;
@end

// The Edit menu's Undo and Redo: actions the first responder's undo manager answers (text
// fields and views do) that no public header declares.
@interface NSResponder (CorvaneEditActions)
- (void)undo:(id)sender;
- (void)redo:(id)sender;
@end

// WKDownload and the Download navigation policies: SDKs of macOS 13 and later mark them
// available from 11.3, older ones from 12.0. The check follows the SDK it is built with,
// so that it guards exactly as much as that SDK asks.
#if defined(__MAC_13_0) && __MAC_OS_X_VERSION_MAX_ALLOWED >= __MAC_13_0
#define CORVANE_WKDOWNLOAD_API API_AVAILABLE(macos(11.3))
#define CORVANE_WKDOWNLOAD_AVAILABLE @available(macOS 11.3, *)
#else
#define CORVANE_WKDOWNLOAD_API API_AVAILABLE(macos(12.0))
#define CORVANE_WKDOWNLOAD_AVAILABLE @available(macOS 12.0, *)
#endif

#pragma clang diagnostic error "-Wundeclared-selector"
// Every selector the backend names: each must be declared by the SDK.
static const SEL kSelectors[] = {
#define CORVANE_SELECTOR(name) @selector(name),
#include "selectors.inc"
#undef CORVANE_SELECTOR
};

// What the backend sends on every system without asking respondsToSelector: first, in
// typed form: each must exist on macOS 11.0. What it sends only after asking is written
// under the same guard here.
[[maybe_unused]] static void sent_on_macos_11(WKWebViewConfiguration* configuration, WKWebView* view,
                                              WKOpenPanelParameters* parameters, WKFrameInfo* frame,
                                              id<WKURLSchemeHandler> handler,
                                              WKNavigationResponse* navigation_response, NSError* error) {
  NSWindow.allowsAutomaticWindowTabbing = NO;
  WKWebpagePreferences* preferences = [[WKWebpagePreferences alloc] init];
  preferences.allowsContentJavaScript = NO;
  configuration.defaultWebpagePreferences = preferences;
  configuration.websiteDataStore = WKWebsiteDataStore.nonPersistentDataStore;
  [configuration setURLSchemeHandler:handler forURLScheme:@"corvane"];
  (void)parameters.allowsMultipleSelection;
  (void)parameters.allowsDirectories;
  (void)frame.securityOrigin.host;
  (void)[NSProcessInfo.processInfo isOperatingSystemAtLeastVersion:NSOperatingSystemVersion{12, 0, 0}];
  (void)NSAppearanceNameDarkAqua;
  (void)NSLocalizedDescriptionKey;
  if (@available(macOS 12.0, *)) view.underPageBackgroundColor = NSColor.whiteColor;
  if (@available(macOS 13.3, *)) view.inspectable = YES;

  // Failed loads, and responses the view cannot show.
  (void)error.domain;
  (void)error.code;
  (void)error.localizedDescription;
  (void)error.userInfo[NSURLErrorFailingURLStringErrorKey];
  (void)navigation_response.canShowMIMEType;
  (void)navigation_response.isForMainFrame;
  NSURLResponse* response = navigation_response.response;
  (void)response.URL;
  static_assert(std::is_same_v<decltype(response.expectedContentLength), long long>);
  if ([response isKindOfClass:NSHTTPURLResponse.class]) {
    (void)((NSHTTPURLResponse*)response).statusCode;
    (void)[(NSHTTPURLResponse*)response valueForHTTPHeaderField:@"Content-Disposition"];
  }
  (void)[NSURL fileURLWithPath:@"/tmp"];

  // The input monitor, sheets ended with their window, and the quarantine mark, whose keys
  // the backend looks up by name.
  id input_monitor = [NSEvent addLocalMonitorForEventsMatchingMask:NSEventMaskLeftMouseDown
                                                           handler:^NSEvent*(NSEvent* event) {
                                                             (void)event.window;
                                                             return event;
                                                           }];
  [NSEvent removeMonitor:input_monitor];
  NSWindow* window = view.window;
  if (window.attachedSheet != nil) [window endSheet:window.attachedSheet];
  window.collectionBehavior = window.collectionBehavior | NSWindowCollectionBehaviorFullScreenPrimary;

  // The find bar: AppKit's views over the web view, the view's own find, and the selection
  // emptied from a script world apart from the page's.
  NSVisualEffectView* backing = [[NSVisualEffectView alloc] initWithFrame:NSZeroRect];
  backing.material = NSVisualEffectMaterialPopover;
  backing.blendingMode = NSVisualEffectBlendingModeWithinWindow;
  backing.state = NSVisualEffectStateActive;
  backing.autoresizingMask = NSViewMinXMargin | NSViewMinYMargin;
  backing.hidden = YES;
  (void)backing.isHidden;
  NSSearchField* field = [[NSSearchField alloc] initWithFrame:NSZeroRect];
  field.placeholderString = @"Find in page";
  field.sendsSearchStringImmediately = YES;
  field.target = nil;
  field.action = @selector(corvaneFindTextChanged:);
  field.stringValue = @"";
  [field selectText:nil];
  (void)field.currentEditor;
  NSTextField* status = [NSTextField labelWithString:@""];
  status.frame = NSZeroRect;
  [backing addSubview:field];
  [view addSubview:backing];
  (void)view.isFlipped;
  (void)view.bounds;
  (void)window.contentLayoutRect;
  (void)[window makeFirstResponder:view];
  WKFindConfiguration* find = [[WKFindConfiguration alloc] init];
  find.backwards = YES;
  find.caseSensitive = NO;
  find.wraps = YES;
  [view findString:@"corvane"
      withConfiguration:find
      completionHandler:^(WKFindResult* result) {
        (void)result.matchFound;
      }];
  [view evaluateJavaScript:@"getSelection().removeAllRanges()"
                   inFrame:nil
            inContentWorld:WKContentWorld.defaultClientWorld
         completionHandler:nil];
  NSDictionary* quarantine = @{
    (__bridge NSString*)kLSQuarantineTypeKey : (__bridge NSString*)kLSQuarantineTypeWebDownload,
    (__bridge NSString*)kLSQuarantineDataURLKey : [NSURL URLWithString:@"https://example.com/file"],
    (__bridge NSString*)kLSQuarantineOriginURLKey : [NSURL URLWithString:@"https://example.com/"],
  };
  (void)[[NSURL fileURLWithPath:@"/tmp"] setResourceValue:quarantine
                                                   forKey:NSURLQuarantinePropertiesKey
                                                    error:nil];

  // The network monitor, whose functions the backend looks up by name.
  nw_path_monitor_t monitor = nw_path_monitor_create();
  nw_path_monitor_set_update_handler(monitor, ^(nw_path_t path) {
    (void)(nw_path_get_status(path) == nw_path_status_satisfied);
  });
  nw_path_monitor_set_queue(monitor, dispatch_get_main_queue());
  nw_path_monitor_start(monitor);
  nw_path_monitor_cancel(monitor);
}

// What the backend sends only where WKDownload exists. Standard attributes go first: clang
// before 16 refuses them after the availability attribute.
[[maybe_unused]] CORVANE_WKDOWNLOAD_API static void sent_where_downloads_exist(WKNavigationAction* action,
                                                                               WKDownload* download) {
  (void)action.shouldPerformDownload;
  (void)download.originalRequest.URL;
  (void)download.webView;
  download.delegate = nil;
  static_assert(std::is_same_v<decltype(download.progress.completedUnitCount), int64_t>);
  [download cancel:nil];
  static_assert(corvane::shell::cocoa::kNavigationDownload == WKNavigationActionPolicyDownload);
  static_assert(corvane::shell::cocoa::kResponseDownload == WKNavigationResponsePolicyDownload);
}

// The numbers the backend decides by, as the SDK defines them.
namespace values {
namespace cocoa = corvane::shell::cocoa;
namespace url_error = corvane::shell::cocoa::url_error;
static_assert(cocoa::kNavigationCancel == WKNavigationActionPolicyCancel);
static_assert(cocoa::kNavigationAllow == WKNavigationActionPolicyAllow);
static_assert(cocoa::kResponseCancel == WKNavigationResponsePolicyCancel);
static_assert(cocoa::kResponseAllow == WKNavigationResponsePolicyAllow);
static_assert(url_error::kCancelled == NSURLErrorCancelled);
static_assert(url_error::kTimedOut == NSURLErrorTimedOut);
static_assert(url_error::kCannotFindHost == NSURLErrorCannotFindHost);
static_assert(url_error::kCannotConnectToHost == NSURLErrorCannotConnectToHost);
static_assert(url_error::kNetworkConnectionLost == NSURLErrorNetworkConnectionLost);
static_assert(url_error::kDNSLookupFailed == NSURLErrorDNSLookupFailed);
static_assert(url_error::kNotConnectedToInternet == NSURLErrorNotConnectedToInternet);
static_assert(url_error::kInternationalRoamingOff == NSURLErrorInternationalRoamingOff);
static_assert(url_error::kCallIsActive == NSURLErrorCallIsActive);
static_assert(url_error::kDataNotAllowed == NSURLErrorDataNotAllowed);
static_assert(url_error::kSecureConnectionFailed == NSURLErrorSecureConnectionFailed);
static_assert(url_error::kClientCertificateRequired == NSURLErrorClientCertificateRequired);
static_assert(nw_path_status_satisfied == 1);
namespace window_collection = corvane::shell::cocoa::window_collection;
static_assert(window_collection::kCanJoinAllSpaces == NSWindowCollectionBehaviorCanJoinAllSpaces);
static_assert(window_collection::kFullScreenPrimary == NSWindowCollectionBehaviorFullScreenPrimary);
static_assert(window_collection::kFullScreenAuxiliary == NSWindowCollectionBehaviorFullScreenAuxiliary);
static_assert(window_collection::kFullScreenNone == NSWindowCollectionBehaviorFullScreenNone);
namespace event_mask = corvane::shell::cocoa::event_mask;
static_assert(event_mask::kLeftMouseDown == NSEventMaskLeftMouseDown);
static_assert(event_mask::kRightMouseDown == NSEventMaskRightMouseDown);
static_assert(event_mask::kKeyDown == NSEventMaskKeyDown);
static_assert(event_mask::kOtherMouseDown == NSEventMaskOtherMouseDown);
static_assert(corvane::shell::cocoa::kEventModifierShift == NSEventModifierFlagShift);
static_assert(corvane::shell::cocoa::kEventModifierControl == NSEventModifierFlagControl);
static_assert(corvane::shell::cocoa::kEventModifierOption == NSEventModifierFlagOption);
static_assert(corvane::shell::cocoa::kEventModifierCommand == NSEventModifierFlagCommand);
namespace autoresizing = corvane::shell::cocoa::autoresizing;
static_assert(autoresizing::kMinXMargin == NSViewMinXMargin);
static_assert(autoresizing::kMinYMargin == NSViewMinYMargin);
static_assert(autoresizing::kMaxYMargin == NSViewMaxYMargin);
namespace visual_effect = corvane::shell::cocoa::visual_effect;
static_assert(visual_effect::kMaterialPopover == NSVisualEffectMaterialPopover);
static_assert(visual_effect::kBlendingWithinWindow == NSVisualEffectBlendingModeWithinWindow);
static_assert(visual_effect::kStateActive == NSVisualEffectStateActive);
}  // namespace values

namespace {

// Type encodings without the frame offsets the runtime adds ("v32@0:8" -> "v@:").
std::string without_offsets(const char* types) {
  std::string out;
  for (const char* c = types; c != nullptr && *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') out += *c;
  }
  return out;
}

// The SDK's encoding of `name`: from the protocols the class adopts, else from the class
// it derives from (methods it overrides). Empty when neither declares it.
std::string sdk_types(Class cls, SEL name) {
  unsigned int count = 0;
  Protocol* __unsafe_unretained* protocols = class_copyProtocolList(cls, &count);
  std::string found;
  for (unsigned int i = 0; i < count && found.empty(); ++i) {
    for (BOOL required : {YES, NO}) {
      objc_method_description description = protocol_getMethodDescription(protocols[i], name, required, YES);
      if (description.types != nullptr) {
        found = without_offsets(description.types);
        break;
      }
    }
  }
  free(protocols);
  if (!found.empty()) return found;
  Method inherited = class_getInstanceMethod(class_getSuperclass(cls), name);
  return inherited != nullptr ? without_offsets(method_getTypeEncoding(inherited)) : std::string();
}

int check_class(Class cls, std::vector<const char*> protocols) {
  int failures = 0;
  for (const char* protocol : protocols) {
    if (!class_conformsToProtocol(cls, objc_getProtocol(protocol))) {
      std::fprintf(stderr, "%s does not adopt %s\n", class_getName(cls), protocol);
      ++failures;
    }
  }
  unsigned int count = 0;
  Method* methods = class_copyMethodList(cls, &count);
  for (unsigned int i = 0; i < count; ++i) {
    const SEL name = method_getName(methods[i]);
    if (name == @selector(corvaneMenuItemChosen:) || name == @selector(corvaneFindTextChanged:)) continue;
    const std::string ours = without_offsets(method_getTypeEncoding(methods[i]));
    const std::string sdk = sdk_types(cls, name);
    if (sdk != ours) {
      std::fprintf(stderr, "%s %s: the backend registers \"%s\", the SDK declares \"%s\"\n",
                   class_getName(cls), sel_getName(name), ours.c_str(),
                   sdk.empty() ? "nothing" : sdk.c_str());
      ++failures;
    }
  }
  free(methods);
  return failures;
}

}  // namespace

int main() {
  @autoreleasepool {
    namespace cocoa = corvane::shell::cocoa;
    int failures = 0;
    failures += check_class(cocoa::window_class(), {});
    failures += check_class(cocoa::window_delegate_class(), {"NSWindowDelegate"});
    failures += check_class(cocoa::webview_delegate_class(), {"WKNavigationDelegate", "WKUIDelegate"});
    failures += check_class(cocoa::scheme_handler_class(), {"WKURLSchemeHandler"});
    failures += check_class(cocoa::app_delegate_class(), {"NSApplicationDelegate"});
    failures += check_class(cocoa::menu_target_class(), {});
    failures += check_class(cocoa::find_bar_target_class(), {});
    // Named in emitted code for the same reason as WKDownloadDelegate below.
    failures += check_class(cocoa::script_message_handler_class(),
                            { protocol_getName(@protocol(WKScriptMessageHandler)) });
    failures += check_class(cocoa::notification_delegate_class(),
                            { protocol_getName(@protocol(UNUserNotificationCenterDelegate)) });
    if (CORVANE_WKDOWNLOAD_AVAILABLE) {
      // Naming the protocol here, in code the compiler emits, puts it into this program's
      // image, so that the runtime has it for the backend's delegate to adopt and for its
      // encodings to be compared with (WebKit itself may register none).
      Protocol* download_delegate = @protocol(WKDownloadDelegate);
      failures += check_class(cocoa::download_delegate_class(), {protocol_getName(download_delegate)});
    }
    if (![NSURLErrorDomain isEqualToString:@(corvane::shell::cocoa::kURLErrorDomain.data())]) {
      std::fprintf(stderr, "NSURLErrorDomain is \"%s\"\n", NSURLErrorDomain.UTF8String);
      ++failures;
    }
    std::printf("%zu selectors declared by the SDK; %d encoding mismatches\n",
                sizeof kSelectors / sizeof kSelectors[0], failures);
    return failures == 0 ? 0 : 1;
  }
}
