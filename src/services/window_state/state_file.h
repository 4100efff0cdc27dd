#pragma once
// The window-state file: one JSON object with one member per window label.

#include <string>
#include <string_view>

#include "base/result.h"
#include "services/window_state/saved_window_state.h"

namespace corvane::window_state {

// The file's name inside the configuration directory. Its mere existence also tells the main
// window that this user has run the shell before.
inline constexpr std::string_view kStateFileName = ".window-state.json";

// Pretty-printed with two spaces, ": " between key and value, no trailing newline; each
// record's keys in field order; "{}" for an empty cache.
Result<std::string> serialize_window_states(const WindowStateCache& cache);

// Accepts, per label, either an object holding all ten keys exactly once (any order,
// unknown keys ignored) or an array of the ten values in field order. Numbers must fit
// their field's type. Anything else fails the whole file.
Result<WindowStateCache> parse_window_states(std::string_view text);

}  // namespace corvane::window_state
