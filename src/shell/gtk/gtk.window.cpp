// Windows: built from WindowSettings, geometry in physical pixels (GTK's logical pixels
// times the scale factor), window events. The menu bar each window carries is gtk.menu.cpp's.

#include <cmath>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

// Division truncates toward zero, so 1921 at scale 2 becomes 960 and -3 becomes -1. The floor of 1
// on the scale rules out a division by zero.
int to_logical(int64_t physical, int scale) { return static_cast<int>(physical / std::max(scale, 1)); }

}  // namespace

// The view sits in an overlay, which is also handed to the window controls. The order of the steps
// matters: the signals are connected and the settings applied before the final
// gtk_widget_realize(), because that call runs on_realize(), which reads settings_.
GtkShellWindow::GtkShellWindow(GtkShellApp& app, const WindowSpec& window_spec, WebKitWebView* view)
    : app_(app), label_(window_spec.settings.label), settings_(window_spec.settings) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  box_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_container_add(GTK_CONTAINER(box_), GTK_WIDGET(view));
  webview_ = std::make_unique<GtkShellWebview>(app, *this, window_spec, view);
  controls_ = std::make_unique<WindowControls>(app, GTK_WINDOW(window_), GTK_OVERLAY(box_), view);
  // A window built from an engine request stays hidden: show() and set_focus() do nothing until
  // page_ready() clears this flag.
  waits_for_page_ = window_spec.engine_request != nullptr;

  // Each handler gets a bare `this`, so the connections have to be cut before the object goes
  // away. The destructor and on_destroy() both do so.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);

  apply_settings(window_spec.settings);
  if (app.menu()) install_menu(*app.menu());
  // Realized now so that geometry queries and the window-state restore work before the
  // window is first shown.
  gtk_widget_realize(window_);
}

// Handles the case where the object goes before its GTK window. The handlers are disconnected
// first, so gtk_widget_destroy() doesn't reach on_destroy(): no Destroyed event is sent and the
// app's window_destroyed() isn't called. After on_destroy() has run, nothing is left to do.
GtkShellWindow::~GtkShellWindow() {
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    controls_->detach();
    webview_->detach();
    gtk_widget_destroy(window_);
  }
}

void GtkShellWindow::apply_settings(const WindowSettings& s) {
  GtkWindow* w = gtk_window();
  gtk_window_set_title(w, s.title.c_str());
  // The settings are in logical pixels already, so they are only rounded, not divided by the
  // scale: 800.5 becomes 801.
  gtk_window_set_default_size(w, static_cast<int>(std::lround(s.width)),
                              static_cast<int>(std::lround(s.height)));
  GdkGeometry hints{};
  int mask = 0;
  // One bound is enough to set the hint, and the other side gets a value that doesn't limit it. A
  // min_width of 400 alone gives a minimum of 400 by 0, and a max_width of 900 alone gives 900 by
  // G_MAXSHORT.
  if (s.min_width || s.min_height) {
    hints.min_width = static_cast<int>(std::lround(s.min_width.value_or(0)));
    hints.min_height = static_cast<int>(std::lround(s.min_height.value_or(0)));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    hints.max_width = static_cast<int>(std::lround(s.max_width.value_or(G_MAXSHORT)));
    hints.max_height = static_cast<int>(std::lround(s.max_height.value_or(G_MAXSHORT)));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(w, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  // Centering wins over coordinates, and a lone x or y is ignored.
  if (s.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  } else if (s.x && s.y) {
    gtk_window_move(w, static_cast<int>(std::lround(*s.x)), static_cast<int>(std::lround(*s.y)));
  }
  gtk_window_set_resizable(w, s.resizable);
  gtk_window_set_deletable(w, s.closable);
  gtk_window_set_decorated(w, s.decorations);
  gtk_window_set_focus_on_map(w, s.focus);
  gtk_window_set_accept_focus(w, s.focusable);
  gtk_window_set_keep_above(w, s.always_on_top);
  gtk_window_set_keep_below(w, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(w, s.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, s.skip_taskbar);
  if (s.visible_on_all_workspaces) gtk_window_stick(w);
  if (s.theme) {
    // These settings belong to the screen and not to one window, so the theme reaches the
    // application's other windows too, and the last one set holds.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *s.theme == Theme::Dark,
                 nullptr);
  }
  if (s.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    // A visual takes effect when the GDK window is created, so this must come before the
    // constructor realizes the widget. Without an RGBA visual the window keeps its default one.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  if (s.maximized) {
    gtk_window_maximize(w);
    // Noted by hand because no window-state event has reported it yet; is_maximized() would
    // otherwise answer false until the window is mapped.
    maximized_ = true;
  }
  if (s.fullscreen) {
    gtk_window_fullscreen(w);
    fullscreen_ = true;
  }
}

// Waits for "realize" because the GDK window it configures doesn't exist earlier. GDK_FUNC_ALL is
// left out on purpose of meaning: with it, GDK would read the other bits as functions to remove,
// while here they list what is allowed. A window that is only closable gets MOVE and CLOSE.
void GtkShellWindow::on_realize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // Which of the window manager's functions the window offers (X11 window hints).
  int functions = GDK_FUNC_MOVE;
  if (self->settings_.resizable) functions |= GDK_FUNC_RESIZE;
  if (self->settings_.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (self->settings_.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (self->settings_.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

// --- events ---

void GtkShellWindow::deliver(const WindowEvent& event) {
  // Iterates over a copy, since a handler may call on_event() and make handlers_ reallocate. A
  // handler added that way first hears the next event.
  auto handlers = handlers_;
  for (auto& h : handlers) h(*this, event);
  // The application-wide listener comes after the window's own handlers.
  if (app_.builder().window_listener) app_.builder().window_listener(app_, *this, event);
}

// Handlers hear of the request but can't stop it through the return value: FALSE lets GTK go on to
// destroy the window, which leads to on_destroy().
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->deliver({WindowEventKind::CloseRequested});
  return FALSE;  // the window is destroyed
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->destroyed_) return;
  // Set before anything is delivered, so that queries made from a Destroyed handler fail through
  // alive() instead of touching the dying widget. It also makes a repeated "destroy" signal
  // harmless to the steps below.
  self->destroyed_ = true;
  self->controls_->detach();
  self->webview_->detach();
  g_signal_handlers_disconnect_by_data(self->window_, self);
  if (self->accel_group_ != nullptr) g_object_unref(self->accel_group_);
  self->accel_group_ = nullptr;
  self->deliver({WindowEventKind::Destroyed});
  // Kept last: nothing after this call uses self, whatever the app does with its window.
  self->app_.window_destroyed(*self);
}

// GTK sends one signal for moves and resizes alike, so the last position and size are remembered
// to tell them apart and to drop repeats. A single event can produce both Moved and Resized, in
// that order.
gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const int scale = self->scale();
  const PhysicalSize size{static_cast<uint32_t>(event->width * scale),
                          static_cast<uint32_t>(event->height * scale)};
  if (auto position = self->outer_position(); position && *position != self->last_position_) {
    self->last_position_ = *position;
    self->deliver({WindowEventKind::Moved, *position, {}});
  }
  // The event's size serves only to notice a change. The size reported is inner_size(), because
  // the two can differ when GTK draws the decorations itself.
  if (size != self->last_size_) {
    self->last_size_ = size;
    if (auto inner = self->inner_size()) self->deliver({WindowEventKind::Resized, {}, *inner});
  }
  return FALSE;
}

// The window manager's word replaces whatever was assumed before mapping. For minimized_ this is
// the one place that sets it from a state change.
gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->deliver({WindowEventKind::Focused});
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->deliver({WindowEventKind::Blurred});
  return FALSE;
}

void GtkShellWindow::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // The empty braces stand for the position and size, which this event doesn't carry.
  self->deliver({WindowEventKind::ScaleFactorChanged, {}, {}, static_cast<double>(self->scale())});
}

void GtkShellWindow::on_event(std::function<void(Window&, const WindowEvent&)> handler) {
  handlers_.push_back(std::move(handler));
}

// Takes effect once: later calls find the flag cleared and return. Clearing it also lets show()
// and set_focus() work from here on, which a window with `visible` off depends on to appear.
void GtkShellWindow::page_ready(const std::optional<GdkPoint>& requested) {
  if (!waits_for_page_ || destroyed_) return;
  waits_for_page_ = false;
  // The page asked for a place (window.open features with both coordinates); a position
  // of the window's own settings wins over it. The size is the one the window was built
  // with.
  if (!(settings_.x && settings_.y) && requested) gtk_window_move(gtk_window(), requested->x, requested->y);
  if (settings_.visible) {
    gtk_widget_show_all(window_);
    gtk_window_present(gtk_window());
  }
}

// --- queries ---

Status GtkShellWindow::alive() const {
  // Queries and setters check this first, because window_ still holds the pointer after GTK has
  // destroyed the widget.
  if (destroyed_) return fail("the window `" + label_ + "` is closed");
  return {};
}

// At least 1, so callers can multiply and divide by it freely.
int GtkShellWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_)); }

Result<double> GtkShellWindow::scale_factor() const {
  if (auto s = alive(); !s) return fail(s.error());
  return static_cast<double>(scale());
}

// GTK answers in logical pixels: 800 by 600 at scale 2 is returned as 1600 by 1200.
Result<PhysicalSize> GtkShellWindow::inner_size() const {
  if (auto s = alive(); !s) return fail(s.error());
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const int k = scale();
  return PhysicalSize{static_cast<uint32_t>(width * k), static_cast<uint32_t>(height * k)};
}

Result<PhysicalSize> GtkShellWindow::outer_size() const {
  if (auto s = alive(); !s) return fail(s.error());
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Without a GDK window there is no frame to measure, so the inner size stands in.
  if (gdk == nullptr) return inner_size();
  const GdkRectangle frame = window_frame(gdk);
  const int k = scale();
  // window_frame() has already divided by the scale on X11, so the result is a multiple of it: a
  // frame 1001 pixels wide at scale 2 reads as 1000.
  return PhysicalSize{static_cast<uint32_t>(frame.width * k), static_cast<uint32_t>(frame.height * k)};
}

Result<PhysicalPosition> GtkShellWindow::inner_position() const {
  if (auto s = alive(); !s) return fail(s.error());
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return outer_position();
  int x = 0;
  int y = 0;
  // The origin is that of the client area in root coordinates, unlike outer_position(), which
  // gives the frame's corner.
  gdk_window_get_origin(gdk, &x, &y);
  const int k = scale();
  return PhysicalPosition{x * k, y * k};
}

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (auto s = alive(); !s) return fail(s.error());
  GdkWindow* gdk = gtk_widget_get_window(window_);
  const int k = scale();
  // An unmapped window has no window manager frame to read yet, so GTK's own idea of the position
  // is used.
  if (gdk == nullptr || !gtk_widget_get_mapped(window_)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return PhysicalPosition{x * k, y * k};
  }
  const GdkRectangle frame = window_frame(gdk);
  return PhysicalPosition{frame.x * k, frame.y * k};
}

Result<bool> GtkShellWindow::is_maximized() const {
  if (auto s = alive(); !s) return fail(s.error());
  // Answers from the flag kept by on_window_state() and the setters; GTK isn't asked.
  return maximized_;
}

Result<bool> GtkShellWindow::is_minimized() const {
  if (auto s = alive(); !s) return fail(s.error());
  return minimized_;
}

Result<bool> GtkShellWindow::is_fullscreen() const {
  if (auto s = alive(); !s) return fail(s.error());
  return fullscreen_;
}

Result<bool> GtkShellWindow::is_decorated() const {
  if (auto s = alive(); !s) return fail(s.error());
  return static_cast<bool>(gtk_window_get_decorated(GTK_WINDOW(window_)));
}

Result<bool> GtkShellWindow::is_visible() const {
  if (auto s = alive(); !s) return fail(s.error());
  // This is the widget's visible flag, so a minimized window still counts as visible.
  return static_cast<bool>(gtk_widget_get_visible(window_));
}

Result<bool> GtkShellWindow::is_resizable() const {
  if (auto s = alive(); !s) return fail(s.error());
  return static_cast<bool>(gtk_window_get_resizable(GTK_WINDOW(window_)));
}

Result<bool> GtkShellWindow::is_focused() const {
  if (auto s = alive(); !s) return fail(s.error());
  return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(window_)));
}

Result<std::string> GtkShellWindow::title() const {
  if (auto s = alive(); !s) return fail(s.error());
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  // GTK returns null for a window without a title, which std::string can't be built from.
  return std::string(t != nullptr ? t : "");
}

// --- setters ---

Status GtkShellWindow::set_title(const std::string& title) {
  if (auto s = alive(); !s) return s;
  gtk_window_set_title(gtk_window(), title.c_str());
  return {};
}

Status GtkShellWindow::set_decorations(bool decorated) {
  if (auto s = alive(); !s) return s;
  gtk_window_set_decorated(gtk_window(), decorated);
  return {};
}

Status GtkShellWindow::set_outer_position(PhysicalPosition position) {
  if (auto s = alive(); !s) return s;
  const int k = scale();
  gtk_window_move(gtk_window(), to_logical(position.x, k), to_logical(position.y, k));
  return {};
}

Status GtkShellWindow::set_inner_size(PhysicalSize size) {
  if (auto s = alive(); !s) return s;
  const int k = scale();
  // GTK requires sizes above zero, and truncation can reach it: 1 physical pixel at scale 2 gives
  // 0, raised to 1.
  gtk_window_resize(gtk_window(), std::max(1, to_logical(size.width, k)),
                    std::max(1, to_logical(size.height, k)));
  return {};
}

Status GtkShellWindow::maximize() {
  if (auto s = alive(); !s) return s;
  gtk_window_maximize(gtk_window());
  // Once mapped, the window manager decides and on_window_state() records the outcome. Before that
  // no such event comes, so the request itself is recorded.
  if (!gtk_widget_get_mapped(window_)) maximized_ = true;
  return {};
}

Status GtkShellWindow::unmaximize() {
  if (auto s = alive(); !s) return s;
  gtk_window_unmaximize(gtk_window());
  if (!gtk_widget_get_mapped(window_)) maximized_ = false;
  return {};
}

Status GtkShellWindow::minimize() {
  if (auto s = alive(); !s) return s;
  // Unlike maximize(), this records nothing; minimized_ changes when the window-state event
  // arrives.
  gtk_window_iconify(gtk_window());
  return {};
}

Status GtkShellWindow::set_fullscreen(bool fullscreen) {
  if (auto s = alive(); !s) return s;
  if (fullscreen) {
    gtk_window_fullscreen(gtk_window());
  } else {
    gtk_window_unfullscreen(gtk_window());
  }
  if (!gtk_widget_get_mapped(window_)) fullscreen_ = fullscreen;
  return {};
}

Status GtkShellWindow::show() {
  if (auto s = alive(); !s) return s;
  // A popup shows itself once its page is ready; until then it stays hidden.
  if (waits_for_page_) return {};
  gtk_widget_show_all(window_);
  return {};
}

Status GtkShellWindow::hide() {
  if (auto s = alive(); !s) return s;
  gtk_widget_hide(window_);
  return {};
}

Status GtkShellWindow::set_focus() {
  if (auto s = alive(); !s) return s;
  // Presenting would also show a hidden window, and so bring up a popup before its page is ready.
  if (waits_for_page_) return {};
  gtk_window_present(gtk_window());
  return {};
}

Status GtkShellWindow::close() {
  if (auto s = alive(); !s) return s;
  // gtk_widget_destroy() doesn't emit "delete-event", so the request is announced here. A handler
  // may close the window itself meanwhile, hence the second look at destroyed_. The destroy call
  // runs on_destroy() before it returns.
  deliver({WindowEventKind::CloseRequested});
  if (!destroyed_) gtk_widget_destroy(window_);
  return {};
}

}  // namespace corvane::shell::gtk
