#pragma once
// The page zoom the user picked, remembered across launches for the app in a small file of
// its own beside the window state.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"

namespace corvane {

inline constexpr std::string_view kZoomFileName = ".zoom.json";

// {"zoom":1.25}
std::string serialize_zoom(double level);
// The level the file holds, brought into the zoom range; nullopt for anything but an object
// with a number "zoom".
std::optional<double> parse_zoom(std::string_view text);

// The remembered level; the default when there is no file or it cannot be read.
double remembered_zoom(const std::filesystem::path& config_dir);
// Replaces the file, atomically.
Status remember_zoom(const std::filesystem::path& config_dir, double level);

// Every webview starts at the remembered level; each level the user picks is written back.
void install_zoom_memory(shell::Builder& builder, const std::string& identifier);

}  // namespace corvane
