#pragma once
// Which parts of a window's state are saved and restored.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace corvane::window_state {

enum class WindowStateFlags : uint32_t {
  Size = 1,          // width, height
  Position = 2,      // x, y (and prev_x, prev_y through moves)
  Maximized = 4,     // maximized
  Visible = 8,       // visible
  Decorations = 16,  // decorated
  Fullscreen = 32,   // fullscreen
  All = 63,
};

constexpr WindowStateFlags operator|(WindowStateFlags a, WindowStateFlags b) {
  return static_cast<WindowStateFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// True when `set` holds any bit of `flag`.
constexpr bool has(WindowStateFlags set, WindowStateFlags flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

// Flags handed in from outside (a page command). 64 and above name no flag and are refused
// with "Invalid state flags bits: <bits>".
Result<WindowStateFlags> flags_from_bits(uint64_t bits);

}  // namespace corvane::window_state
