// Monitors as the shell sees them: physical rectangles in root coordinates.

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

Result<std::vector<Monitor>> GtkShellApp::available_monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail("no display");
  return list_monitors(display);
}

std::vector<Monitor> list_monitors(GdkDisplay* display) {
  std::vector<Monitor> out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    out.push_back(
        Monitor{model != nullptr ? model : "monitor-" + std::to_string(i),
                {area.x * scale, area.y * scale},
                {static_cast<uint32_t>(area.width * scale), static_cast<uint32_t>(area.height * scale)},
                static_cast<double>(scale)});
  }
  return out;
}

Result<std::vector<Monitor>> GtkShellWindow::available_monitors() const {
  if (auto s = alive(); !s) return fail(s.error());
  return list_monitors(gtk_widget_get_display(window_));
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() const {
  if (auto s = alive(); !s) return fail(s.error());
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return std::optional<Monitor>();
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* current = gdk_display_get_monitor_at_window(display, gdk);
  const int count = gdk_display_get_n_monitors(display);
  std::vector<Monitor> all = list_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (gdk_display_get_monitor(display, i) == current)
      return std::optional<Monitor>(all[static_cast<size_t>(i)]);
  }
  return std::optional<Monitor>();
}

}  // namespace corvane::shell::gtk
