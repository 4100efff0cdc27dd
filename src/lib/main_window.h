#pragma once
// The main window "main": the shell's one permanent window, showing the hosted app.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "config/window_settings.h"
#include "shell/app.h"
#include "url/url.h"

namespace corvane {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The main window's URL when it is an external https URL; absent otherwise (a local page
// of the shell, any other scheme, text that does not parse).
std::optional<url::Url> compute_app_url(std::string_view url);

// A configured maximised start gives way to a saved window state: with a window-state file
// in `config_dir` the flag is cleared so the saved state decides.
void apply_maximized_override(WindowSettings& settings,
                              const std::optional<std::filesystem::path>& config_dir);

// Creates the main window from a copy of its configured settings, with the start page,
// policies, page script and user agent that app_url calls for. Returns app_url.
Result<std::optional<url::Url>> create_main_window(shell::App& app);

}  // namespace corvane
