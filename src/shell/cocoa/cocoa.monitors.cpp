// Screens as the shell sees them: physical pixels, origin at the top left of the primary
// screen, y growing downwards.

#include <cmath>

#include "shell/cocoa/cocoa.nsscreen.h"
#include "shell/cocoa/cocoa.shell.h"

namespace corvane::shell::cocoa {

namespace {

// With no screen attached the height counts as 0, because front() on an empty vector would be
// undefined behaviour.
double primary_screen_height() {
  std::vector<id> screens = NSScreen_screens();
  return screens.empty() ? 0.0 : NSScreen_frame(screens.front()).size.height;
}

}  // namespace

// AppKit's y grows upwards, so a rect's top edge lies at origin.y plus height. On a primary screen
// 900 points high, a rect at y 100 with height 200 gives 900 - 300 = 600 points; a rect reaching
// above the primary screen gives a negative distance.
double top_edge_from_screen_top(NSRect rect) {
  return primary_screen_height() - (rect.origin.y + rect.size.height);
}

// The inverse of top_edge_from_screen_top: 600 on a 900-point screen gives 300, the y of the top
// edge. A frame's origin is its bottom edge, so its height has yet to be subtracted.
double screen_y_of_top_edge(double distance) { return primary_screen_height() - distance; }

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> out;
  std::vector<id> screens = NSScreen_screens();
  for (size_t i = 0; i < screens.size(); ++i) {
    const NSRect frame = NSScreen_frame(screens[i]);
    const double scale = NSScreen_backing_scale_factor(screens[i]);
    std::string name = NSScreen_name(screens[i]);
    if (name.empty()) name = "monitor-" + std::to_string(i);
    // Frames come in points and are multiplied by the screen's own scale: 1440 points at scale 2
    // become 2880 pixels. Positions are signed because a screen left of or above the primary one
    // has negative coordinates.
    out.push_back(Monitor{std::move(name),
                          {static_cast<int32_t>(std::lround(frame.origin.x * scale)),
                           static_cast<int32_t>(std::lround(top_edge_from_screen_top(frame) * scale))},
                          {static_cast<uint32_t>(std::lround(frame.size.width * scale)),
                           static_cast<uint32_t>(std::lround(frame.size.height * scale))},
                          scale});
  }
  return out;
}

}  // namespace corvane::shell::cocoa
