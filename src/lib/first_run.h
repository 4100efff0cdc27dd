#pragma once
// The first-run page: on a user's very first launch the main window opens the hosted
// app's greeting page, with attribution parameters, instead of its start page.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/paths.h"
#include "config/app_config.h"
#include "url/url.h"

namespace corvane {

// In the configuration directory. The marker's existence means the first launch has
// happened; it holds the single byte "1". (The window-state file next to it tells that the
// user has run the shell before.)
inline constexpr std::string_view FIRST_RUN_MARKER = ".first-run-done";

// The "utm_medium" value that tells the hosted app which desktop platform the install is.
std::string_view utm_medium(Platform platform);

// The configured first-run page ("desktop-web" → "firstRun") when it is an https URL
// inside the app, its query re-encoded in canonical form and "utm_medium" appended.
std::optional<url::Url> first_run_url(const AppConfig& config, const std::optional<url::Url>& app_url,
                                      Platform platform = build_platform());

// The first-run step of the main window's creation: on a first launch (neither marker nor
// window-state file in `config_dir`) replaces `settings.url` with the first-run page, and
// writes the marker whenever it is missing. Skipped without a configuration directory;
// failures to create the directory or write the marker are ignored.
void apply_first_run(WindowSettings& settings, const AppConfig& config,
                     const std::optional<url::Url>& app_url,
                     const std::optional<std::filesystem::path>& config_dir,
                     Platform platform = build_platform());

}  // namespace corvane
