#pragma once
// The everyday controls the shell answers from the keyboard and the mouse on its own: find
// in page, zoom, print, back and forward. They are shortcuts, not menu items: the keys are
// read before the page sees them.

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::shell {

enum class Control {
  FindOpen,
  FindNext,
  FindPrevious,
  FindClose,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Print,
  Back,
  Forward,
};

// Which platform's conventions the keys follow: Back and Forward are Alt+Left and
// Alt+Right on Linux, Command-[ and Command-] on macOS.
enum class KeyConventions { Linux, Mac };

// A key press as the backends report it. `primary` is Control on Linux and Command on
// macOS; `key` is the character the key types ("f", "=", "+", "[") or, for keys that type
// none, their name ("Left", "Right", "Escape").
struct KeyChord {
  bool primary = false;
  bool alt = false;
  bool shift = false;
  std::string key;
};

// The control a key press asks for, if any.
std::optional<Control> control_for_key(const KeyChord& chord, KeyConventions conventions);

// What a key does while the find bar's field has the focus: Enter goes to the next match,
// Shift+Enter to the previous one.
std::optional<Control> find_bar_control(const KeyChord& chord);

// The mouse's extra buttons, numbered as X11 numbers them (8 back, 9 forward).
std::optional<Control> control_for_mouse_button(unsigned button);

// What the find bar shows: "3 of 12", or "No matches".
std::string find_status(size_t current, size_t count);

// The match that comes after (or before) `current` of `count` (1-based), wrapping around.
size_t step_match(size_t current, size_t count, bool forward);

}  // namespace corvane::shell
