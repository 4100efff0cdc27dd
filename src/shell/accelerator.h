#pragma once
// Menu accelerators written the portable way ("CmdOrCtrl+Shift+H") and their parsed form.

#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::shell {

struct Accelerator {
  bool primary = false;  // Command on macOS, Control elsewhere
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // The key: a lower-case letter or digit, or a key name ("F5", "Escape", "Left", "plus").
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// Modifiers (CmdOrCtrl, CommandOrControl, Cmd, Command, Super, Meta, Ctrl, Control, Shift,
// Alt, Option; any case) then one key, joined by "+".
Result<Accelerator> parse_accelerator(std::string_view text);

// The form GTK's accelerator parser reads: "<Primary><Shift>h".
std::string gtk_accelerator_string(const Accelerator& accelerator);

}  // namespace corvane::shell
