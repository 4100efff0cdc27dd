#pragma once
// The core command groups (app, path, window, webview, resources, image, menu, tray).
// The event group lives in the bridge itself, which owns the listener table.

#include <memory>
#include <vector>

#include "bridge/plugin.h"
#include "config/app_config.h"

namespace corvane::bridge {

// The version of the window shell's own layer, reported by "plugin:app|shell_version".
inline constexpr std::string_view kShellVersion = "1.0.0";

std::vector<std::shared_ptr<Plugin>> core_plugins(const AppConfig& config);

}  // namespace corvane::bridge
