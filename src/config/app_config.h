#pragma once
// The shell's whole configuration, fixed at build time and read-only at run time.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/window_settings.h"

namespace corvane {

// One permission entry of a capability, with the URL scope that travels with it.
struct PermissionEntry {
  std::string identifier;          // "http:default", "opener:allow-open-url", ...
  std::vector<std::string> allow;  // URL patterns
  std::vector<std::string> deny;   // URL patterns
};

// A capability set: which windows and which kind of page its permissions apply to.
struct Capability {
  std::string identifier;
  bool local = true;                  // pages of the shell's own origin only
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over webview labels
  std::vector<PermissionEntry> permissions;
};

struct DiskImageLayout {
  int window_width = 0;
  int window_height = 0;
  int app_x = 0;
  int app_y = 0;
  int applications_link_x = 0;
  int applications_link_y = 0;
};

// Used when the application is built and packaged; the running shell reads none of it.
struct BundleSettings {
  std::string frontend_dist;
  std::vector<std::string> icons;
  std::string minimum_macos;
  DiskImageLayout disk_image;
  std::vector<std::string> entitlements;
  std::string microphone_usage;
  std::string camera_usage;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string author;
  std::string description;
  std::vector<WindowSettings> windows;
  std::vector<Capability> capabilities;
  std::map<std::string, nlohmann::json> plugins;
  BundleSettings bundle;

  const WindowSettings* find_window(std::string_view label) const;
  const nlohmann::json* plugin(std::string_view key) const;
  // The text of "desktop-web" → "firstRun", when both exist and it is a JSON string.
  std::optional<std::string> first_run_candidate() const;
};

// The configuration this program is built with.
AppConfig build_app_config();

// The default window icon: 1024x1024 pixels of 8-bit RGBA, carried by the program.
inline constexpr int kWindowIconSize = 1024;
std::span<const unsigned char> window_icon_rgba();

}  // namespace corvane
