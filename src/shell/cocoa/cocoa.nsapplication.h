#pragma once
// NSApplication: the shared application object, its run loop and its menu bar.

#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// Answers of applicationShouldTerminate:.
inline constexpr NSUInteger kTerminateCancel = 0;
inline constexpr NSUInteger kTerminateNow = 1;
// The answer comes later, through NSApplication_reply_to_terminate.
inline constexpr NSUInteger kTerminateLater = 2;

id NSApplication_shared();
// A regular application: a Dock icon and a menu bar.
void NSApplication_set_regular_activation_policy(id app);
void NSApplication_set_delegate(id app, id delegate);
void NSApplication_set_main_menu(id app, id menu);
// The submenu to which AppKit adds the list of open windows.
void NSApplication_set_windows_menu(id app, id menu);
void NSApplication_activate(id app);
// The label on the application's Dock icon; empty takes it away.
void NSApplication_set_badge_label(id app, const std::string& label);
// Runs the event loop until NSApplication_stop.
void NSApplication_run(id app);
// The answer to an earlier kTerminateLater: YES lets AppKit end the process, NO keeps it
// running (and cancels a logout, restart or shutdown that asked).
void NSApplication_reply_to_terminate(id app, bool terminate);
// Ends NSApplication_run once the current event is handled; posts an event so that this
// happens even when no other event is coming.
void NSApplication_stop(id app);

}  // namespace corvane::shell::cocoa
