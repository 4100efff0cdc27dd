// The values this build of Corvane Desktop carries.

#include "config/app_config.h"

// The version comes from the build (the CMake project version), so that the program, its
// bundle metadata, its package names and its releases all carry the same one.
#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must name the version of this build"
#endif
// The oldest macOS the program is built for: the build's deployment target.
#ifndef CORVANE_MINIMUM_MACOS
#error "CORVANE_MINIMUM_MACOS must name the macOS deployment target of this build"
#endif

namespace corvane {
namespace {

constexpr const char* kAppOrigin = "https://app.corvane.com";
constexpr const char* kUpdateFeed = "https://downloads.corvane.com/corvane-desktop/latest.json";
// The update-signing public key (base64 of the two-line minisign key file). Its secret half
// is kept off the repository.
constexpr const char* kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUJGQzU3QTg4NUQ5MkEwMQpSV1FCS3RtRnFGZjhX"
    "L3BCVmFQeGpmRnJ4NEh4bEZCM0lNbEs3UUhHd0s0T29OQkRqbmp4QXA1ago=";

WindowSettings main_window() {
  WindowSettings w;
  w.label = "main";
  w.create = false;
  w.url = std::string(kAppOrigin) + "/";
  w.title = "Corvane";
  w.width = 1440;
  w.height = 900;
  w.min_width = 1000;
  w.min_height = 640;
  w.background_color = Color{255, 255, 255, 255};
  w.drag_drop_enabled = false;
  return w;
}

// The hosts other products of ours serve their web apps and backends from; the shell's
// own local pages may fetch from them. The hosted app's own host is not among them.
const std::vector<std::string> kFetchScopeA = {
    "https://app.ledgerloom.com/*",
    "https://app.tallyforge.com/*",
    "https://qvhxkzmrtwplnbca.supabase.co/*",
    "https://jzrmfkdwqnsyeotb.supabase.co/*",
};
const std::vector<std::string> kFetchScopeB = {
    "https://app.shiftquill.com/*",
    "https://app.rostermint.com/*",
};

Capability main_capability() {
  Capability c;
  c.identifier = "default";
  c.local = true;
  c.windows = {"main"};
  c.permissions = {
      {"core:default", {}, {}},           {"core:window:allow-start-dragging", {}, {}},
      {"http:default", kFetchScopeA, {}}, {"opener:allow-open-url", {"https://*", "mailto:*"}, {}},
      {"http:default", kFetchScopeB, {}},
  };
  return c;
}

}  // namespace

AppConfig build_app_config() {
  AppConfig config;
  config.product_name = "Corvane";
  config.version = CORVANE_VERSION;
  config.identifier = "com.corvane.desktop";
  config.author = "Corvane";
  config.description = "Corvane for the desktop";
  config.windows = {main_window()};
  config.capabilities = {main_capability()};
  config.plugins["desktop-web"] = {
      {"firstRun", std::string(kAppOrigin) + "/login?utm_source=desktop&utm_campaign=corvane-desktop"}};
  config.plugins["updater"] = {
      {"endpoints", {kUpdateFeed}},
      {"pubkey", kUpdatePublicKey},
      {"windows", {{"installMode", "passive"}}},
  };
  config.bundle.frontend_dist = "../web-shell";
  config.bundle.icons = {"icons/corvane/icon.png", "icons/corvane/icon.icns", "icons/corvane/icon.ico"};
  config.bundle.minimum_macos = CORVANE_MINIMUM_MACOS;
  config.bundle.disk_image = {660, 400, 180, 170, 480, 170};
  config.bundle.entitlements = {"com.apple.security.device.audio-input", "com.apple.security.device.camera"};
  config.bundle.microphone_usage = "Corvane uses the microphone for calls and voice notes in your workspace.";
  config.bundle.camera_usage = "Corvane uses the camera for video calls in your workspace.";
  return config;
}

}  // namespace corvane
