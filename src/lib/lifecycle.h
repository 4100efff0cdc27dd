#pragma once
// What runs around the event loop: the setup step, the window-event listener and the
// run-event handler.

#include "base/result.h"
#include "config/app_config.h"
#include "shell/app.h"

namespace corvane {

// True when the plugin settings hold an "updater" entry, whatever its value. Decides
// whether the updater service is registered and the update controller started.
bool updater_enabled(const AppConfig& config);

// The setup step, run once on the main thread after the services are set up: main window,
// menu (with its listener when there is a start page), update controller.
Status setup_shell(shell::App& app, bool updater_enabled);

// Another start asked for the app: the main window comes to the front, or is built again
// when it was closed while the app ran on (a popup still open).
void show_main_window(shell::App& app);

// Saves the window state when the main window is asked to close; never prevents a close.
void handle_window_event(shell::App& app, shell::Window& window, const shell::WindowEvent& event);

// Exit requested: saves the window state (never prevents the exit). Exit: installs a held
// update.
void handle_run_event(shell::App& app, shell::RunEvent& event);

}  // namespace corvane
