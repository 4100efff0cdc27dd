// The window manager's frame of a toplevel, read from the X server.
//
// GDK's frame extents subtract _NET_FRAME_EXTENTS from the client's place. Some window
// managers update that property only after the move it belongs to: a maximize then first
// reads as a frame one border width off the screen (-1,-1), and that false place would be
// remembered as where the window was. The frame window's own geometry has no such lag.

#include <algorithm>

#include "shell/gtk/gtk.shell.h"

// clang-format off
// Last: Xlib defines macros (Status, None) that the shell's headers use as names.
#include <gdk/gdkx.h>
// clang-format on

namespace corvane::shell::gtk {

GdkRectangle window_frame(GdkWindow* window) {
  GdkRectangle frame{};
  GdkDisplay* display = gdk_window_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) {
    gdk_window_get_frame_extents(window, &frame);
    return frame;
  }
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // The frame is the root window's child that holds the client (the client itself when
  // no window manager reparents it).
  ::Window top = GDK_WINDOW_XID(window);
  gdk_x11_display_error_trap_push(display);
  for (;;) {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(xdisplay, top, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  const bool known = XGetGeometry(xdisplay, top, &root, &x, &y, &width, &height, &border, &depth) != 0;
  // The window can vanish between the calls (its frame destroyed by the window manager).
  if (gdk_x11_display_error_trap_pop(display) != 0 || !known) {
    gdk_window_get_frame_extents(window, &frame);
    return frame;
  }
  const int scale = std::max(1, gdk_window_get_scale_factor(window));
  frame.x = x / scale;
  frame.y = y / scale;
  frame.width = static_cast<int>(width + 2 * border) / scale;
  frame.height = static_cast<int>(height + 2 * border) / scale;
  return frame;
}

}  // namespace corvane::shell::gtk
