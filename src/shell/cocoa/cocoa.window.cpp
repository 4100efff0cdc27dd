// Windows: built from WindowSettings, geometry in physical pixels (points times the
// backing scale factor, origin at the top left of the primary screen), window events.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "shell/cocoa/cocoa.nsapplication.h"
#include "shell/cocoa/cocoa.nsscreen.h"
#include "shell/cocoa/cocoa.nswindow.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkwebview.h"

namespace corvane::shell::cocoa {

namespace {

// Rounds to the nearest pixel, halves away from zero, and keeps the sign, because a screen to the
// left of or above the primary one has negative coordinates: -100.5 points at scale 2 is -201.
int32_t to_physical(double points, double scale) { return static_cast<int32_t>(std::lround(points * scale)); }

// A negative length counts as zero before the cast, which would otherwise wrap it to a huge
// unsigned value. 400.25 points at scale 2 is 800.5 and becomes 801.
uint32_t to_physical_length(double points, double scale) {
  return static_cast<uint32_t>(std::lround(std::max(0.0, points) * scale));
}

PhysicalSize physical_size(NSRect rect, double scale) {
  return {to_physical_length(rect.size.width, scale), to_physical_length(rect.size.height, scale)};
}

// AppKit's origin is the bottom-left corner with y growing upwards, so only y is flipped. The flip
// works in points and therefore comes before the scaling.
PhysicalPosition physical_top_left(NSRect rect, double scale) {
  return {to_physical(rect.origin.x, scale), to_physical(top_edge_from_screen_top(rect), scale)};
}

}  // namespace

// Builds the native window, its delegate and the web view in that order, then applies the
// settings. Nothing is put on screen here; present_initially does that.
CocoaWindow::CocoaWindow(CocoaApp& app, const WindowSpec& window_spec, id configuration)
    : app_(app), label_(window_spec.settings.label), settings_(window_spec.settings) {
  // Only the size counts here: apply_settings later places or centres the window.
  const NSRect content{{0, 0}, {settings_.width, settings_.height}};
  window_ = NSWindow_create(window_class(), content,
                            settings_.decorations ? decorated_style()
                                                  : window_style::kBorderless |
                                                        (settings_.resizable ? window_style::kResizable : 0));
  set_owner(window_.get(), this);
  // The window object lives as long as this one, not until AppKit closes it.
  NSWindow_set_released_when_closed(window_.get(), false);
  // NSWindow does not retain its delegate, so delegate_ has to keep it alive for as long as the
  // window may call it.
  delegate_ = make_instance(window_delegate_class(), this);
  NSWindow_set_delegate(window_.get(), delegate_.get());

  // Starting from the bounds of the default content view gives the web view the right size at
  // once; the autoresizing mask only follows later changes.
  Retained view = WKWebView_create(NSView_bounds(NSWindow_content_view(window_.get())), configuration);
  NSView_fill_superview(view.get());
  NSWindow_set_content_view(window_.get(), view.get());
  // Takes over the view, so this comes after the last use of the local reference and before the
  // find bar, which asks webview_ for it.
  webview_ = std::make_unique<CocoaWebview>(app, *this, window_spec, std::move(view));
  find_bar_ = std::make_unique<CocoaFindBar>(webview_->view());
  apply_settings(settings_);
}

// After will_close only the window's owner is left to clear. Otherwise the delegate is removed
// before the native close, so will_close does not run and no Destroyed event goes out.
CocoaWindow::~CocoaWindow() {
  if (!destroyed_) {
    // Torn down without the close sequence: nothing reaches this object any more.
    destroyed_ = true;
    webview_->detach();
    set_owner(delegate_.get(), nullptr);
    NSWindow_set_delegate(window_.get(), nullptr);
    NSWindow_close(window_.get());
  }
  // Needed on both paths, since will_close clears the delegate's owner but not the window's.
  set_owner(window_.get(), nullptr);
}

// Reads settings_ and not the window's current mask, so turning decorations back on in
// set_decorations restores the configured buttons. A borderless window keeps only the resizable
// bit.
NSUInteger CocoaWindow::decorated_style() const {
  NSUInteger style = window_style::kTitled;
  if (settings_.closable) style |= window_style::kClosable;
  if (settings_.minimizable) style |= window_style::kMiniaturizable;
  if (settings_.resizable) style |= window_style::kResizable;
  if (settings_.title_bar_style == TitleBarStyle::Overlay) style |= window_style::kFullSizeContentView;
  return style;
}

void CocoaWindow::apply_settings(const WindowSettings& s) {
  id w = window_.get();
  NSWindow_set_title(w, s.title);
  NSWindow_set_title_hidden(w, s.hidden_title);
  NSWindow_set_titlebar_transparent(w, s.title_bar_style != TitleBarStyle::Visible);
  // One bound may be given without the other: a min_width of 300 alone becomes 300 by 0, which
  // leaves the height free. For the maximum, FLT_MAX plays the part of no limit.
  if (s.min_width || s.min_height) {
    NSWindow_set_content_min_size(w, NSSize{s.min_width.value_or(0), s.min_height.value_or(0)});
  }
  if (s.max_width || s.max_height) {
    NSWindow_set_content_max_size(w, NSSize{s.max_width.value_or(FLT_MAX), s.max_height.value_or(FLT_MAX)});
  }
  // A position needs both coordinates, and center overrides it; x alone still centres the window.
  // These values are in points, unlike those of set_outer_position, so no scale is applied.
  if (s.x && s.y && !s.center) {
    NSWindow_set_frame_top_left(w, NSPoint{*s.x, screen_y_of_top_edge(*s.y)});
  } else {
    // AppKit would otherwise put a window without a position at the bottom-left corner.
    NSWindow_center(w);
  }
  // Zooming resizes the window, so a fixed-size one gets a disabled button even when maximizable
  // is set.
  NSWindow_set_zoom_button_enabled(w, s.maximizable && s.resizable);
  if (s.resizable) NSWindow_allow_full_screen(w);
  // When both are set, always_on_top wins; with neither, the level stays as it was created.
  if (s.always_on_top) {
    NSWindow_set_level(w, window_level::kFloating);
  } else if (s.always_on_bottom) {
    NSWindow_set_level(w, window_level::kBelowNormal);
  }
  if (s.visible_on_all_workspaces) NSWindow_add_collection_behavior(w, window_collection::kCanJoinAllSpaces);
  NSWindow_set_has_shadow(w, s.shadow);
  NSWindow_set_shared(w, !s.content_protected);
  // Windows have no taskbar entries on macOS; the nearest is the Window menu's list.
  NSWindow_set_excluded_from_windows_menu(w, s.skip_taskbar);
  if (s.theme)
    NSWindow_set_appearance(w, *s.theme == Theme::Dark ? "NSAppearanceNameDarkAqua" : "NSAppearanceNameAqua");
  // Components go from 0..255 to 0..1, so 51 becomes 0.2. Dividing by 255.0 avoids integer
  // division, which would turn everything below 255 into 0.
  if (s.background_color) {
    const Color& c = *s.background_color;
    NSWindow_set_background_rgba(w, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
  }
}

// Zooms before showing, so the window appears at its final size and a hidden one is already
// maximized when shown later. Full screen comes last and is skipped for a hidden window, in line
// with set_fullscreen, which refuses one.
void CocoaWindow::present_initially() {
  if (settings_.maximized) NSWindow_zoom(window_.get());
  if (!settings_.visible) return;
  if (settings_.focus && settings_.focusable) {
    NSApplication_activate(NSApplication_shared());
    NSWindow_make_key_and_order_front(window_.get());
  } else {
    // Shows the window without making it key or activating the application, so the keyboard stays
    // where it was.
    NSWindow_order_front(window_.get());
  }
  if (settings_.fullscreen) enter_or_leave_full_screen();
}

// This is a toggle: the caller must know the current state. set_fullscreen compares it first, and
// present_initially calls this for a window that has just been shown.
void CocoaWindow::enter_or_leave_full_screen() {
  // toggleFullScreen: does nothing to a window that may not be full screen, and only a
  // resizable window has that behaviour from its settings.
  NSWindow_allow_full_screen(window_.get());
  NSWindow_toggle_full_screen(window_.get());
}

// --- events ---

void CocoaWindow::deliver(const WindowEvent& event) {
  // Iterates over a copy because a handler may call on_event, which can reallocate handlers_. A
  // handler added that way gets its first call with the next event.
  auto handlers = handlers_;
  for (auto& h : handlers) h(*this, event);
  // The application-wide listener runs after the window's own handlers.
  if (app_.builder().window_listener) app_.builder().window_listener(app_, *this, event);
}

void CocoaWindow::on_event(std::function<void(Window&, const WindowEvent&)> handler) {
  handlers_.push_back(std::move(handler));
}

// Only announces the request and leaves the window's state alone, whereas close() goes on to close
// it.
void CocoaWindow::should_close() { deliver({WindowEventKind::CloseRequested}); }

// The native window is going away: dismisses sheets, cuts the web view and delegate off, then
// tells the handlers and finally the application. Nothing of this object is touched after
// window_destroyed.
void CocoaWindow::will_close() {
  if (destroyed_) return;
  // Set before anything else, so a nested call returns at once and handlers of the Destroyed event
  // already get errors from the queries and setters.
  destroyed_ = true;
  // A page's alert or file picker still open answers the page (as dismissed) and lets go
  // of what it holds; WebKit waits for every answer.
  NSWindow_end_sheets(window_.get());
  webview_->detach();
  set_owner(delegate_.get(), nullptr);
  NSWindow_set_delegate(window_.get(), nullptr);
  deliver({WindowEventKind::Destroyed});
  app_.window_destroyed(*this);
}

// outer_position fails once the window is destroyed, so a late notification delivers nothing. The
// same holds for resized().
void CocoaWindow::moved() {
  if (auto position = outer_position()) deliver({WindowEventKind::Moved, *position, {}});
}

// Reports the content size, not the frame, so the value matches what set_inner_size takes.
void CocoaWindow::resized() {
  if (auto size = inner_size()) deliver({WindowEventKind::Resized, {}, *size});
}

void CocoaWindow::backing_changed() { deliver({WindowEventKind::ScaleFactorChanged, {}, {}, scale()}); }

// --- queries ---

Status CocoaWindow::alive() const {
  // The public queries and setters below start with this check, so a closed window answers with an
  // error and is sent no message.
  if (destroyed_) return fail("the window `" + label_ + "` is closed");
  return {};
}

// Does not check alive() itself. The fallback to 1.0 also protects the setters, which divide by
// this value.
double CocoaWindow::scale() const {
  const double factor = NSWindow_backing_scale_factor(window_.get());
  return factor > 0 ? factor : 1.0;
}

Result<double> CocoaWindow::scale_factor() const {
  if (auto s = alive(); !s) return fail(s.error());
  return scale();
}

// Derives the content area from the frame, which leaves out the title bar where the style has one;
// outer_size measures the whole frame.
Result<PhysicalSize> CocoaWindow::inner_size() const {
  if (auto s = alive(); !s) return fail(s.error());
  return physical_size(NSWindow_content_rect_for_frame(window_.get(), NSWindow_frame(window_.get())),
                       scale());
}

Result<PhysicalSize> CocoaWindow::outer_size() const {
  if (auto s = alive(); !s) return fail(s.error());
  return physical_size(NSWindow_frame(window_.get()), scale());
}

Result<PhysicalPosition> CocoaWindow::inner_position() const {
  if (auto s = alive(); !s) return fail(s.error());
  return physical_top_left(NSWindow_content_rect_for_frame(window_.get(), NSWindow_frame(window_.get())),
                           scale());
}

Result<PhysicalPosition> CocoaWindow::outer_position() const {
  if (auto s = alive(); !s) return fail(s.error());
  return physical_top_left(NSWindow_frame(window_.get()), scale());
}

Result<bool> CocoaWindow::is_maximized() const {
  if (auto s = alive(); !s) return fail(s.error());
  return NSWindow_is_zoomed(window_.get());
}

Result<bool> CocoaWindow::is_minimized() const {
  if (auto s = alive(); !s) return fail(s.error());
  return NSWindow_is_miniaturized(window_.get());
}

Result<bool> CocoaWindow::is_fullscreen() const {
  if (auto s = alive(); !s) return fail(s.error());
  // Read from the live mask, because the user can enter or leave full screen without going through
  // set_fullscreen.
  return (NSWindow_style_mask(window_.get()) & window_style::kFullScreen) != 0;
}

Result<bool> CocoaWindow::is_decorated() const {
  if (auto s = alive(); !s) return fail(s.error());
  return (NSWindow_style_mask(window_.get()) & window_style::kTitled) != 0;
}

Result<bool> CocoaWindow::is_visible() const {
  if (auto s = alive(); !s) return fail(s.error());
  return NSWindow_is_visible(window_.get());
}

Result<bool> CocoaWindow::is_resizable() const {
  if (auto s = alive(); !s) return fail(s.error());
  return (NSWindow_style_mask(window_.get()) & window_style::kResizable) != 0;
}

Result<bool> CocoaWindow::is_focused() const {
  if (auto s = alive(); !s) return fail(s.error());
  return NSWindow_is_key(window_.get());
}

Result<std::string> CocoaWindow::title() const {
  if (auto s = alive(); !s) return fail(s.error());
  return NSWindow_title(window_.get());
}

Result<std::vector<Monitor>> CocoaWindow::available_monitors() const {
  if (auto s = alive(); !s) return fail(s.error());
  AutoreleasePool pool;
  return list_monitors();
}

// Finds the window's screen among the native ones and returns the monitor at the same index, so
// list_monitors must keep the order of NSScreen_screens. No match is an empty optional, not an
// error.
Result<std::optional<Monitor>> CocoaWindow::current_monitor() const {
  if (auto s = alive(); !s) return fail(s.error());
  AutoreleasePool pool;
  id screen = NSWindow_screen(window_.get());
  // AppKit reports no screen for a window that is entirely off screen.
  if (screen == nullptr) return std::optional<Monitor>();
  std::vector<id> screens = NSScreen_screens();
  std::vector<Monitor> monitors = list_monitors();
  for (size_t i = 0; i < screens.size() && i < monitors.size(); ++i) {
    if (screens[i] == screen) return std::optional<Monitor>(monitors[i]);
  }
  return std::optional<Monitor>();
}

// --- setters ---

Status CocoaWindow::set_title(const std::string& title) {
  if (auto s = alive(); !s) return s;
  AutoreleasePool pool;
  NSWindow_set_title(window_.get(), title);
  return {};
}

Status CocoaWindow::set_decorations(bool decorated) {
  if (auto s = alive(); !s) return s;
  // The masks built below lack the full-screen bit, and AppKit raises an exception when that bit
  // is cleared outside a transition. Checking before settings_ changes means a refused call leaves
  // no trace.
  if ((NSWindow_style_mask(window_.get()) & window_style::kFullScreen) != 0) {
    return fail("the decorations of `" + label_ + "` cannot change while it is full screen");
  }
  settings_.decorations = decorated;
  NSWindow_set_style_mask(
      window_.get(), decorated
                         ? decorated_style()
                         : window_style::kBorderless | (settings_.resizable ? window_style::kResizable : 0));
  return {};
}

// The reverse of outer_position: pixels are divided by the scale before y is flipped, so 300
// pixels at scale 2 is 150 points from the top.
Status CocoaWindow::set_outer_position(PhysicalPosition position) {
  if (auto s = alive(); !s) return s;
  const double k = scale();
  NSWindow_set_frame_top_left(window_.get(), NSPoint{position.x / k, screen_y_of_top_edge(position.y / k)});
  return {};
}

Status CocoaWindow::set_inner_size(PhysicalSize size) {
  if (auto s = alive(); !s) return s;
  const double k = scale();
  // setContentSize: keeps the bottom-left corner; the top-left corner is what stays put
  // for the user, so the frame is moved back to it.
  const NSRect before = NSWindow_frame(window_.get());
  const double top = top_edge_from_screen_top(before);
  // Each side is at least one point, so a zero size becomes 1 by 1. Growing a window whose top is
  // at 100 by 50 points moves the top to 50; the next call brings it back to 100.
  NSWindow_set_content_size(window_.get(),
                            NSSize{std::max(1.0, size.width / k), std::max(1.0, size.height / k)});
  NSWindow_set_frame_top_left(window_.get(), NSPoint{before.origin.x, screen_y_of_top_edge(top)});
  return {};
}

Status CocoaWindow::maximize() {
  if (auto s = alive(); !s) return s;
  // NSWindow's zoom toggles, so calling it on a zoomed window would restore the old size.
  // unmaximize makes the opposite check for the same reason.
  if (!NSWindow_is_zoomed(window_.get())) NSWindow_zoom(window_.get());
  return {};
}

Status CocoaWindow::unmaximize() {
  if (auto s = alive(); !s) return s;
  if (NSWindow_is_zoomed(window_.get())) NSWindow_zoom(window_.get());
  return {};
}

Status CocoaWindow::minimize() {
  if (auto s = alive(); !s) return s;
  NSWindow_miniaturize(window_.get());
  return {};
}

Status CocoaWindow::set_fullscreen(bool fullscreen) {
  if (auto s = alive(); !s) return s;
  const bool current = (NSWindow_style_mask(window_.get()) & window_style::kFullScreen) != 0;
  // Compared before the visibility check, so asking a hidden window for the state it already has
  // succeeds.
  if (current == fullscreen) return {};
  if (!NSWindow_is_visible(window_.get())) {
    return fail("the window `" + label_ +
                "` is hidden; only a shown window can change to or from full screen");
  }
  enter_or_leave_full_screen();
  return {};
}

// Leaves the key window and the active application as they are; set_focus changes both.
Status CocoaWindow::show() {
  if (auto s = alive(); !s) return s;
  NSWindow_order_front(window_.get());
  return {};
}

Status CocoaWindow::hide() {
  if (auto s = alive(); !s) return s;
  NSWindow_order_out(window_.get());
  return {};
}

Status CocoaWindow::set_focus() {
  if (auto s = alive(); !s) return s;
  // The application is activated first, because a key window gets keystrokes only while its
  // application is active.
  NSApplication_activate(NSApplication_shared());
  NSWindow_make_key_and_order_front(window_.get());
  return {};
}

// NSWindow's close does not ask the delegate's windowShouldClose:, so the request is announced
// here. The close then goes ahead unless a handler has already destroyed the window.
Status CocoaWindow::close() {
  if (auto s = alive(); !s) return s;
  deliver({WindowEventKind::CloseRequested});
  if (!destroyed_) NSWindow_close(window_.get());
  return {};
}

}  // namespace corvane::shell::cocoa
