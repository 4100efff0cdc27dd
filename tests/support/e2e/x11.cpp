/*
 * Looks at and drives X11 windows mostly by running command line tools through run_command() and
 * parsing what they print; only the close request talks to Xlib directly. Each tool call has its
 * own time limit. Queries turn a failed call into an empty or false result, while the input
 * functions drop the outcome, so a test has to check the effect itself. Keys, text and clicks
 * first activate their window, because the input goes wherever the focus or the pointer is.
 */
#include "e2e/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <sstream>

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

std::string id(WindowId window) { return std::to_string(window); }

std::vector<WindowId> parse_ids(const std::string& text) {
  std::vector<WindowId> out;
  std::istringstream in(text);
  WindowId w = 0;
  while (in >> w) out.push_back(w);
  return out;
}

// Ignores the exit status: a window that has gone makes the action do nothing rather than fail the
// caller.
void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  run_command(argv, milliseconds(15000));
}

struct DisplayCloser {
  void operator()(::Display* d) const { XCloseDisplay(d); }
};

}  // namespace

std::vector<WindowId> visible_windows_of(pid_t pid) {
  const auto r =
      run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, milliseconds(10000));
  return parse_ids(r.out);
}

std::optional<WindowId> wait_for_window(pid_t pid, const std::string& title, milliseconds timeout) {
  std::optional<WindowId> found;
  poll_until(
      [&] {
        // Lists the windows afresh on every round, so windows that appear or get their title late
        // are found.
        for (WindowId w : visible_windows_of(pid)) {
          if (title.empty() || window_title(w) == title) {
            found = w;
            return true;
          }
        }
        return false;
      },
      timeout, milliseconds(100));
  return found;
}

std::string window_title(WindowId window) {
  auto out = run_command({"xdotool", "getwindowname", id(window)}, milliseconds(10000)).out;
  // Drops the newline the tool adds, so that titles compare exactly.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<Geometry> window_geometry(WindowId window) {
  const auto r = run_command({"xdotool", "getwindowgeometry", "--shell", id(window)}, milliseconds(10000));
  if (!r.status.success()) return std::nullopt;
  Geometry g;
  // Counts the four wanted keys; other lines, such as SCREEN=0, match none. Partial output gives
  // nullopt instead of a geometry with zeros in it.
  int seen = 0;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value, ++seen;
    if (key == "Y") g.y = value, ++seen;
    if (key == "WIDTH") g.width = value, ++seen;
    if (key == "HEIGHT") g.height = value, ++seen;
  }
  if (seen != 4) return std::nullopt;
  return g;
}

std::vector<std::string> window_states(WindowId window) {
  const auto r = run_command({"xprop", "-id", id(window), "_NET_WM_STATE"}, milliseconds(10000));
  std::vector<std::string> out;
  const std::string prefix = "_NET_WM_STATE_";
  // The property name printed at the start lacks the final underscore, so it does not match. A
  // value _NET_WM_STATE_FULLSCREEN, for instance, yields FULLSCREEN, cut at the next comma, space
  // or newline.
  for (size_t pos = r.out.find(prefix); pos != std::string::npos; pos = r.out.find(prefix, pos)) {
    pos += prefix.size();
    const auto end = r.out.find_first_of(", \n", pos);
    out.push_back(r.out.substr(pos, end - pos));
  }
  return out;
}

void resize_window(WindowId window, int width, int height) {
  xdotool({"windowsize", id(window), std::to_string(width), std::to_string(height)});
}

void activate_window(WindowId window) {
  xdotool({"windowactivate", "--sync", id(window)});
  xdotool({"windowfocus", "--sync", id(window)});
}

void press_keys(WindowId window, const std::string& keys) {
  activate_window(window);
  xdotool({"key", "--clearmodifiers", "--delay", "30", keys});
}

void type_text(WindowId window, const std::string& text) {
  activate_window(window);
  xdotool({"type", "--clearmodifiers", "--delay", "20", text});
}

void click(WindowId window, int x, int y, int button) {
  activate_window(window);
  // Moves the pointer first and waits for it, because the click command takes no position.
  xdotool({"mousemove", "--sync", "--window", id(window), std::to_string(x), std::to_string(y)});
  xdotool({"click", std::to_string(button)});
}

void request_close(WindowId window) {
  std::unique_ptr<::Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  // Format 32 means the data is read as longs; the entries not set here stay zero from the
  // initialisation.
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // source: a pager or user tool acting for the user
  // Window managers select for these two masks on the root window, so the request reaches them and
  // not the application.
  XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display.get());
}

bool window_exists(WindowId window) {
  return run_command({"xdotool", "getwindowname", id(window)}, milliseconds(10000)).status.success();
}

bool screenshot(const std::filesystem::path& png) {
  std::filesystem::create_directories(png.parent_path());
  return run_command({"import", "-window", "root", png.string()}, milliseconds(30000)).status.success();
}

}  // namespace corvane::e2e
