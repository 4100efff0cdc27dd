#include "shell/cocoa/cocoa.nsapplication.h"

namespace corvane::shell::cocoa {

namespace {

constexpr NSInteger kActivationPolicyRegular = 0;
constexpr NSUInteger kEventTypeApplicationDefined = 15;

}  // namespace

id NSApplication_shared() { return msg(class_object("NSApplication"), "sharedApplication"); }

void NSApplication_set_regular_activation_policy(id app) {
  msg<BOOL>(app, "setActivationPolicy:", kActivationPolicyRegular);
}

void NSApplication_set_delegate(id app, id delegate) { msg<void>(app, "setDelegate:", delegate); }

void NSApplication_set_main_menu(id app, id menu) { msg<void>(app, "setMainMenu:", menu); }

void NSApplication_set_windows_menu(id app, id menu) { msg<void>(app, "setWindowsMenu:", menu); }

void NSApplication_activate(id app) { msg<void>(app, "activateIgnoringOtherApps:", YES); }

void NSApplication_run(id app) { msg<void>(app, "run"); }

void NSApplication_stop(id app) {
  msg<void>(app, "stop:", static_cast<id>(nullptr));
  id event = msg(
      class_object("NSEvent"),
      "otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:",
      kEventTypeApplicationDefined, NSPoint{0, 0}, static_cast<NSUInteger>(0), 0.0, static_cast<NSInteger>(0),
      static_cast<id>(nullptr), static_cast<short>(0), static_cast<NSInteger>(0), static_cast<NSInteger>(0));
  msg<void>(app, "postEvent:atStart:", event, YES);
}

}  // namespace corvane::shell::cocoa
