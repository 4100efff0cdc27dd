#pragma once
// The remembered state of one window, in physical pixels.

#include <cstdint>
#include <map>
#include <string>

namespace corvane::window_state {

struct SavedWindowState {
  uint32_t width = 0;  // inner size
  uint32_t height = 0;
  int32_t x = 0;  // outer top-left corner, screen coordinates
  int32_t y = 0;
  int32_t prev_x = 0;  // x and y as they were before the most recent move
  int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const SavedWindowState&) const = default;

  // A record equal to the default one counts as no saved state at all.
  bool is_default() const { return *this == SavedWindowState{}; }
};

// Window label -> remembered state. Entries are added and never removed, so the file keeps
// the records of closed windows and of labels from earlier launches.
using WindowStateCache = std::map<std::string, SavedWindowState>;

}  // namespace corvane::window_state
