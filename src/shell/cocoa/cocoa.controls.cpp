// The everyday controls on macOS: Command-F for the find bar (Return and Shift-Return in its
// field, Command-G and Command-Shift-G for the next and previous match, Escape to close it),
// Command with = / + / - / 0 for zoom (kept for the app), Command-P for the print panel (a
// page's own print() goes to the bridge, which refuses it), Command-[ and Command-] and the
// mouse's side buttons for back and forward, and spelling checked while typing. The keys are
// read by a local event monitor before the page sees them; the menu keeps its own items.

#include "base/ascii.h"
#include "shell/cocoa/cocoa.nsevent.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkwebview.h"
#include "shell/zoom.h"

namespace corvane::shell::cocoa {

namespace {

constexpr unsigned short kKeyCodeReturn = 36;
constexpr unsigned short kKeyCodeEscape = 53;
constexpr unsigned short kKeyCodeKeypadEnter = 76;
constexpr unsigned short kKeyCodeLeft = 123;
constexpr unsigned short kKeyCodeRight = 124;

KeyChord chord_of(id event) {
  const NSUInteger flags = NSEvent_modifier_flags(event);
  KeyChord chord;
  chord.primary = (flags & kEventModifierCommand) != 0;
  chord.alt = (flags & kEventModifierOption) != 0;
  chord.shift = (flags & kEventModifierShift) != 0;
  switch (NSEvent_key_code(event)) {
    case kKeyCodeReturn:
      chord.key = "Return";
      break;
    case kKeyCodeKeypadEnter:
      chord.key = "KP_Enter";
      break;
    case kKeyCodeEscape:
      chord.key = "Escape";
      break;
    case kKeyCodeLeft:
      chord.key = "Left";
      break;
    case kKeyCodeRight:
      chord.key = "Right";
      break;
    default:
      chord.key = ascii::lower(NSEvent_characters_ignoring_modifiers(event));
  }
  return chord;
}

// Below macOS 11 the view cannot search: the find keys go on to the page.
bool find(CocoaFindBar& bar, Control control) {
  if (!bar.supported()) return false;
  switch (control) {
    case Control::FindOpen:
      bar.open();
      return true;
    case Control::FindNext:
    case Control::FindPrevious:
      bar.step(control == Control::FindNext);
      return true;
    case Control::FindClose:
      if (!bar.is_open()) return false;
      bar.close();
      return true;
    default:
      return false;
  }
}

}  // namespace

void CocoaApp::install_controls() {
  key_monitor_ = NSEvent_add_local_monitor(
      event_mask::kKeyDown, [this](id event) -> id { return key_down(event) ? nullptr : event; });
  mouse_monitor_ = NSEvent_add_local_monitor(event_mask::kOtherMouseDown, [this](id event) -> id {
    CocoaWindow* window = window_of(NSEvent_window(event));
    // AppKit numbers the side buttons 3 and 4, X11 8 and 9.
    const auto control = control_for_mouse_button(static_cast<unsigned>(NSEvent_button_number(event) + 5));
    return window != nullptr && control && perform(*control, *window) ? nullptr : event;
  });
}

void CocoaApp::remove_controls() {
  if (key_monitor_) NSEvent_remove_monitor(key_monitor_.get());
  if (mouse_monitor_) NSEvent_remove_monitor(mouse_monitor_.get());
}

void CocoaApp::prepare_controls(id view) {
  WKWebView_set_page_zoom(view, zoom_level_);
  WKWebView_check_spelling_while_typing(view);
}

CocoaWindow* CocoaApp::window_of(id ns_window) {
  for (auto& window : windows_) {
    if (window->ns_window() == ns_window) return window.get();
  }
  return nullptr;
}

bool CocoaApp::key_down(id event) {
  CocoaWindow* window = window_of(NSEvent_window(event));
  if (window == nullptr) return false;
  const KeyChord chord = chord_of(event);
  std::optional<Control> control;
  if (window->find_bar().has_focus()) control = find_bar_control(chord);
  if (!control) control = control_for_key(chord, KeyConventions::Mac);
  return control && perform(*control, *window);
}

bool CocoaApp::perform(Control control, CocoaWindow& window) {
  id view = window.cocoa_webview().view();
  switch (control) {
    case Control::ZoomIn:
      return zoom(view, zoom_step(WKWebView_page_zoom(view), true));
    case Control::ZoomOut:
      return zoom(view, zoom_step(WKWebView_page_zoom(view), false));
    case Control::ZoomReset:
      return zoom(view, kDefaultZoom);
    case Control::Print:
      return WKWebView_print(view, window.ns_window());
    case Control::Back:
      WKWebView_go_back(view);
      return true;
    case Control::Forward:
      WKWebView_go_forward(view);
      return true;
    case Control::FindOpen:
    case Control::FindNext:
    case Control::FindPrevious:
    case Control::FindClose:
      return find(window.find_bar(), control);
  }
  return false;
}

bool CocoaApp::zoom(id view, double level) {
  if (!WKWebView_set_page_zoom(view, level)) return false;
  zoom_level_ = level;
  if (builder_.zoom.changed) builder_.zoom.changed(level);
  return true;
}

void CocoaApp::reopen(bool has_visible_windows) {
  if (!has_visible_windows && builder_.reopen) builder_.reopen(*this);
}

}  // namespace corvane::shell::cocoa
