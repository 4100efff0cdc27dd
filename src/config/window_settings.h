/*
 * Describes one window as plain data, with defaults so that a builder sets only what differs.
 * Nothing here checks values or combinations, so a minimum above a maximum is accepted as it
 * stands.
 */
#pragma once
// The settings record of one window. Sizes and positions are logical pixels.

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct Color {
  uint8_t red = 255;
  uint8_t green = 255;
  uint8_t blue = 255;
  uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowSettings {
  // AppConfig::find_window compares this exactly and returns the first match, so a second window
  // with the same label is not found.
  std::string label;
  bool create = true;
  // The start page: an absolute URL, or a page of the shell's own local content.
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  // Each bound is set on its own; unset means no value was given, which differs from 0.
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool maximized = false;
  bool fullscreen = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  // Unset is distinct from a default Color, which is opaque white.
  std::optional<Color> background_color;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  // Three states: unset, on and off.
  std::optional<bool> devtools;
};

}  // namespace corvane
