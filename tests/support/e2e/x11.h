#pragma once
// Looking at and acting on the windows of the e2e display the way a user does: real key
// presses and clicks through the XTEST extension (xdotool), the window manager's close
// request, geometry as the X server sees it, screenshots.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::e2e {

using WindowId = unsigned long;

struct Geometry {
  int x = 0;  // position of the client area on the screen
  int y = 0;
  int width = 0;  // size of the client area (what the shell calls the inner size)
  int height = 0;
};

// The visible top-level windows that the process `pid` owns.
std::vector<WindowId> visible_windows_of(pid_t pid);
// Waits for a visible window of `pid` whose title is exactly `title` (any title when
// empty).
std::optional<WindowId> wait_for_window(pid_t pid, const std::string& title,
                                        std::chrono::milliseconds timeout);

std::string window_title(WindowId window);
std::optional<Geometry> window_geometry(WindowId window);
// Waits until `ok` holds for the window's geometry; returns the last geometry read.
template <typename Check>
std::optional<Geometry> wait_for_geometry(WindowId window, Check ok, std::chrono::milliseconds timeout);
// _NET_WM_STATE atoms without the prefix, e.g. "MAXIMIZED_VERT", "FULLSCREEN", "HIDDEN".
std::vector<std::string> window_states(WindowId window);

// Asks for a new client size, as a user dragging the frame would; the window's size hints
// (minimum size) may refuse part of it.
void resize_window(WindowId window, int width, int height);
// Raises and focuses the window, waiting for the window manager to do it.
void activate_window(WindowId window);
// Key presses through XTEST into the focused window, e.g. "ctrl+r", "ctrl+shift+h", "Return".
void press_keys(WindowId window, const std::string& keys);
// Types text into the window.
void type_text(WindowId window, const std::string& text);
// A real click at (x, y) relative to the window's client area.
void click(WindowId window, int x, int y, int button = 1);
// The window manager's close request (_NET_CLOSE_WINDOW): what the title bar's close button
// does; the application may still decide how to close.
void request_close(WindowId window);
bool window_exists(WindowId window);

// A PNG of the whole screen; returns false when it could not be taken.
bool screenshot(const std::filesystem::path& png);

}  // namespace corvane::e2e

#include "e2e/process.h"

template <typename Check>
std::optional<corvane::e2e::Geometry> corvane::e2e::wait_for_geometry(WindowId window, Check ok,
                                                                      std::chrono::milliseconds timeout) {
  std::optional<Geometry> last;
  poll_until(
      [&] {
        last = window_geometry(window);
        return last && ok(*last);
      },
      timeout);
  return last;
}
