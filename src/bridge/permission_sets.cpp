/*
 * Holds the table of services with their commands and default sets, and turns a permission
 * identifier into the commands it allows or denies. The table is built once, on first use, and is
 * read-only afterwards; both lookups walk it from the start. Core groups have "core:" before their
 * name in an identifier, while the other services use their bare name. Group::finish() in
 * core_plugins.cpp reads the same command lists, so a name added to one of its groups here is
 * refused there until a handler is written.
 */
#include "bridge/permission_sets.h"

#include <algorithm>

#include "bridge/permissions.h"

namespace corvane::bridge {
namespace {

// Takes its first list by value, so the caller's own list stays as it was while the copy grows.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A core group: its default set, then the commands it registers beyond it.
ServicePermissions core(std::string group, std::vector<std::string> defaults,
                        const std::vector<std::string>& more) {
  ServicePermissions s;
  s.service = group;
  s.prefix = "core:" + group;
  // Must come before the move below, which takes the contents out of defaults.
  s.commands = join(defaults, more);
  s.default_set = std::move(defaults);
  return s;
}

// Unlike core(), this takes the full command list and the defaults separately, and nothing checks
// that they agree. A default that is missing from the commands would be granted by the service's
// "default" but would have no "allow-" or "deny-" form.
ServicePermissions service(std::string name, std::vector<std::string> commands,
                           std::vector<std::string> defaults) {
  ServicePermissions s;
  s.service = name;
  s.prefix = name;
  s.commands = std::move(commands);
  s.default_set = std::move(defaults);
  return s;
}

std::vector<ServicePermissions> build() {
  std::vector<ServicePermissions> all;
  // The order of the core groups is the order in which "core:default" expands.
  all.push_back(core(
      "path",
      {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
      {}));
  all.push_back(core("event", {"emit", "emit_to", "listen", "unlisten"}, {}));
  // The first list becomes the default set, and the second is added to the known commands alone.
  // Moving a name from the second list to the first therefore grants it to everything that uses
  // "core:window:default" or "core:default".
  all.push_back(core(
      "window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                 "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                 "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                 "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                 "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                 "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                 "scale_factor",       "scene_identifier",   "theme",           "title"},
      {"center",
       "close",
       "create",
       "destroy",
       "hide",
       "maximize",
       "minimize",
       "request_user_attention",
       "set_always_on_bottom",
       "set_always_on_top",
       "set_background_color",
       "set_badge_count",
       "set_closable",
       "set_content_protected",
       "set_cursor_grab",
       "set_cursor_icon",
       "set_cursor_position",
       "set_cursor_visible",
       "set_decorations",
       "set_effects",
       "set_enabled",
       "set_focus",
       "set_fullscreen",
       "set_icon",
       "set_ignore_cursor_events",
       "set_max_size",
       "set_maximizable",
       "set_min_size",
       "set_minimizable",
       "set_position",
       "set_progress_bar",
       "set_resizable",
       "set_shadow",
       "set_size",
       "set_size_constraints",
       "set_skip_taskbar",
       "set_theme",
       "set_title",
       "set_title_bar_style",
       "set_visible_on_all_workspaces",
       "show",
       "start_dragging",
       "start_resize_dragging",
       "toggle_maximize",
       "unmaximize",
       "unminimize"}));
  all.push_back(
      core("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
           {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
            "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
            "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}));
  all.push_back(core("app",
                     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                      "supports_multiple_windows", "version", "shell_version"},
                     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
                      "remove_data_store", "set_app_theme", "set_dock_visibility"}));
  all.push_back(core("image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}));
  all.push_back(core("resources", {"close"}, {}));
  all.push_back(core("menu",
                     {"append",
                      "create_default",
                      "get",
                      "insert",
                      "is_checked",
                      "is_enabled",
                      "items",
                      "new",
                      "popup",
                      "prepend",
                      "remove",
                      "remove_at",
                      "set_accelerator",
                      "set_as_app_menu",
                      "set_as_help_menu_for_nsapp",
                      "set_as_window_menu",
                      "set_as_windows_menu_for_nsapp",
                      "set_checked",
                      "set_enabled",
                      "set_icon",
                      "set_text",
                      "text"},
                     {}));
  all.push_back(core("tray",
                     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
                     {}));
  // The services from here on have no "core:" prefix, so "core:default" leaves them out and they
  // are granted through their own names, as in "http:default".
  all.push_back(service("http",
                        {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"},
                        {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}));
  // Two of the three commands are outside the defaults: "opener:default" expands to open_url
  // alone, and opening or revealing a path needs its own "allow-" permission.
  all.push_back(service("opener", {"open_url", "open_path", "reveal_item_in_dir"}, {"open_url"}));
  all.push_back(service("updater", {"check", "download", "install", "download_and_install"},
                        {"check", "download", "install", "download_and_install"}));
  all.push_back(service("window-state", {"save_window_state", "restore_state", "filename"},
                        {"filename", "restore_state", "save_window_state"}));
  return all;
}

// Gives a command the spelling used in identifiers: "set_icon" becomes "set-icon".
std::string dashed(std::string command) {
  std::replace(command.begin(), command.end(), '_', '-');
  return command;
}

}  // namespace

const std::vector<ServicePermissions>& service_permissions() {
  // A local static is initialised once even if several threads arrive together, and the vector is
  // not changed afterwards, so pointers into it stay valid.
  static const std::vector<ServicePermissions> all = build();
  return all;
}

// Matches the bare service name, so "window" is found and "core:window" is not. The pointer refers
// to the shared table and must not be freed; null means there is no such service.
const ServicePermissions* find_service_permissions(std::string_view service) {
  for (const auto& s : service_permissions()) {
    if (s.service == service) return &s;
  }
  return nullptr;
}

// Understands "core:default" and, after a service's prefix, "default", "allow-" or "deny-" with a
// dashed command name. The flag in the result is true for a denial. An identifier that fits none
// of these gives nullopt, which a caller can tell apart from an empty set.
std::optional<ExpandedPermission> expand_permission(std::string_view identifier) {
  if (identifier == "core:default") {
    ExpandedPermission out;
    for (const auto& s : service_permissions()) {
      // rfind from position 0 can match only at the very start, so this passes over the services
      // that are not core groups.
      if (s.prefix.rfind("core:", 0) != 0) continue;
      for (const auto& c : s.default_set) out.commands.push_back(service_command(s.service, c));
    }
    return out;
  }
  for (const auto& s : service_permissions()) {
    // The size test comes first: it asks for at least one character after the colon and keeps the
    // index in range. In "core:window:allow-close" the prefix takes 11 characters, the colon is at
    // index 11, and the rest from index 12 is "allow-close".
    if (identifier.size() <= s.prefix.size() + 1 || identifier.substr(0, s.prefix.size()) != s.prefix ||
        identifier[s.prefix.size()] != ':') {
      continue;
    }
    const std::string_view rest = identifier.substr(s.prefix.size() + 1);
    if (rest == "default") {
      ExpandedPermission out;
      for (const auto& c : s.default_set) out.commands.push_back(service_command(s.service, c));
      return out;
    }
    for (const auto& c : s.commands) {
      // The table's name is given dashes for the comparison, instead of turning the identifier's
      // dashes back, so the result carries the command exactly as the table spells it.
      if (rest == "allow-" + dashed(c)) return ExpandedPermission{{service_command(s.service, c)}, false};
      if (rest == "deny-" + dashed(c)) return ExpandedPermission{{service_command(s.service, c)}, true};
    }
  }
  // A known prefix followed by an unknown command also ends here, because the loop simply goes on
  // to the next service.
  return std::nullopt;
}

}  // namespace corvane::bridge
