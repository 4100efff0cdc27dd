/*
 * Turns plain function calls into messages to the application object, from its setup through its
 * event loop to its end. The caller of NSApplication_run stays inside it while AppKit dispatches
 * events, so delegate and menus have to be set beforehand to serve from the start.
 * NSApplication_stop makes that call return, whereas a terminate request is answered through the
 * delegate or, when put off, by NSApplication_reply_to_terminate.
 */
#include "shell/cocoa/cocoa.nsapplication.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

constexpr NSInteger kActivationPolicyRegular = 0;
constexpr NSUInteger kEventTypeApplicationDefined = 15;

}  // namespace

id NSApplication_shared() { return msg(class_object("NSApplication"), "sharedApplication"_sel); }

void NSApplication_set_regular_activation_policy(id app) {
  msg<BOOL>(app, "setActivationPolicy:"_sel, kActivationPolicyRegular);
}

void NSApplication_set_delegate(id app, id delegate) { msg<void>(app, "setDelegate:"_sel, delegate); }

void NSApplication_set_main_menu(id app, id menu) { msg<void>(app, "setMainMenu:"_sel, menu); }

void NSApplication_set_windows_menu(id app, id menu) { msg<void>(app, "setWindowsMenu:"_sel, menu); }

void NSApplication_activate(id app) { msg<void>(app, "activateIgnoringOtherApps:"_sel, YES); }

void NSApplication_set_badge_label(id app, const std::string& label) {
  // The Dock tile drops its badge on a nil label, hence the switch from an empty string to nil.
  msg<void>(msg(app, "dockTile"_sel), "setBadgeLabel:"_sel, label.empty() ? nullptr : NSString_from(label));
}

void NSApplication_run(id app) { msg<void>(app, "run"_sel); }

void NSApplication_reply_to_terminate(id app, bool terminate) {
  msg<void>(app, "replyToApplicationShouldTerminate:"_sel, terminate ? YES : NO);
}

void NSApplication_stop(id app) {
  // This only marks the loop as stopped; run looks at the mark after it has handled an event.
  msg<void>(app, "stop:"_sel, static_cast<id>(nullptr));
  // The event carries no data, its arrival is all that counts. The zeros are cast to the parameter
  // types of the selector, since a bare 0 would be an int.
  id event = msg(
      class_object("NSEvent"),
      "otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:"_sel,
      kEventTypeApplicationDefined, NSPoint{0, 0}, static_cast<NSUInteger>(0), 0.0, static_cast<NSInteger>(0),
      static_cast<id>(nullptr), static_cast<short>(0), static_cast<NSInteger>(0), static_cast<NSInteger>(0));
  // Placed at the front of the queue, it is taken before events already waiting.
  msg<void>(app, "postEvent:atStart:"_sel, event, YES);
}

}  // namespace corvane::shell::cocoa
