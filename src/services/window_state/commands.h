#pragma once
// The window-state service's page commands. The permission table grants them to no page,
// so the bridge refuses every call; they run only if a grant is ever added. They touch
// windows and so run on the main thread.

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "services/window_state/service.h"
#include "shell/app.h"

namespace corvane::window_state {

inline constexpr std::string_view kSaveWindowStateCommand = "plugin:window-state|save_window_state";
inline constexpr std::string_view kRestoreStateCommand = "plugin:window-state|restore_state";
inline constexpr std::string_view kFilenameCommand = "plugin:window-state|filename";

// Each takes the command's arguments as the page sent them (a JSON object) and answers with
// the command's result or the message the page's promise is rejected with.

// {"flags"?: unsigned} -> null. Absent flags mean the configured ones.
Result<nlohmann::json> save_window_state_command(shell::App& app, WindowStateService& service,
                                                 const nlohmann::json& args);
// {"label": string, "flags"?: unsigned} -> null.
Result<nlohmann::json> restore_state_command(shell::App& app, WindowStateService& service,
                                             const nlohmann::json& args);
// {} -> the configured file name.
Result<nlohmann::json> filename_command(const WindowStateService& service);

}  // namespace corvane::window_state
