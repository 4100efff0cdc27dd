#pragma once
// The application menu: the standard application, Edit and Window submenus, and a View
// submenu that holds Home and Reload when the main window shows the hosted app.

#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/menu.h"
#include "url/url.h"

namespace corvane {

inline constexpr std::string_view HOME_ITEM_ID = "home";
inline constexpr std::string_view RELOAD_ITEM_ID = "reload";
inline constexpr std::string_view RELOAD_SCRIPT = "window.location.reload()";

// The four submenus: the application's (titled `app_name`), Edit, View, Window.
shell::MenuBar build_app_menu(const std::string& app_name, bool has_start_page);

// Home loads app_url in the main window; Reload makes the main window's page reload
// itself, or, after a failed load or an ended web process, loads the address the window
// was going to. Nothing happens when the main window is gone; failures are ignored.
void handle_menu_event(shell::App& app, const std::string& item_id, const url::Url& app_url);

}  // namespace corvane
