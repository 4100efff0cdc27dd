/*
 * Thin typed wrappers that turn C++ calls into Objective-C messages to a window the caller
 * supplies. They are built on msg and msg_stret, which cast the runtime's send function to a
 * signature deduced from the arguments, so the argument types written here must match the method's
 * real parameters; nothing checks them. C++ bools become YES or NO on the way in and are compared
 * with NO on the way out. No state is kept here: the window holds it all, and the collection
 * behaviour is changed by reading it, altering bits and writing it back.
 */
#include "shell/cocoa/cocoa.nswindow.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

// The types matter as much as the values: msg deduces each parameter type from its argument, so a
// plain int would be sent as 32 bits where the method reads 64.
constexpr NSUInteger kBackingStoreBuffered = 2;
constexpr NSUInteger kZoomButton = 2;
constexpr NSUInteger kSharingNone = 0;
constexpr NSUInteger kSharingReadOnly = 1;
constexpr NSInteger kTitleVisible = 0;
constexpr NSInteger kTitleHidden = 1;

// Typed as id for the same deduction; a bare nullptr would give std::nullptr_t.
id nil_sender() { return nullptr; }

}  // namespace

// Sent to the class, not to one window, so it holds for the whole process.
void NSWindow_disallow_automatic_tabbing() {
  msg<void>(class_object("NSWindow"), "setAllowsAutomaticWindowTabbing:"_sel, NO);
}

Retained NSWindow_create(Class cls, NSRect content, NSUInteger style) {
  // An init method may return another object than alloc did, so only its result is adopted, as the
  // one reference the caller then owns.
  return Retained::adopt(msg(msg(reinterpret_cast<id>(cls), "alloc"_sel),
                             "initWithContentRect:styleMask:backing:defer:"_sel, content, style,
                             kBackingStoreBuffered, NO));
}

// A window made in code starts with this on: closing then releases it once more, on top of the
// release its Retained holder makes. Such a holder needs it off.
void NSWindow_set_released_when_closed(id window, bool released) {
  msg<void>(window, "setReleasedWhenClosed:"_sel, released ? YES : NO);
}

// AppKit does not retain the delegate, so the caller keeps it alive for as long as the window may
// message it.
void NSWindow_set_delegate(id window, id delegate) { msg<void>(window, "setDelegate:"_sel, delegate); }

void NSWindow_set_content_view(id window, id view) { msg<void>(window, "setContentView:"_sel, view); }

id NSWindow_content_view(id window) { return msg(window, "contentView"_sel); }

// An NSRect is four 8-byte numbers, 32 bytes, more than the 16 that x86-64 returns in registers,
// hence msg_stret.
NSRect NSWindow_content_layout_rect(id window) { return msg_stret<NSRect>(window, "contentLayoutRect"_sel); }

void NSWindow_make_first_responder(id window, id responder) {
  // The BOOL answer is dropped, so a refusal by the current responder goes unreported.
  msg<BOOL>(window, "makeFirstResponder:"_sel, responder);
}

void NSWindow_set_title(id window, const std::string& title) {
  msg<void>(window, "setTitle:"_sel, NSString_from(title));
}

std::string NSWindow_title(id window) { return NSString_to_std(msg(window, "title"_sel)); }

void NSWindow_set_title_hidden(id window, bool hidden) {
  msg<void>(window, "setTitleVisibility:"_sel, hidden ? kTitleHidden : kTitleVisible);
}

void NSWindow_set_titlebar_transparent(id window, bool transparent) {
  msg<void>(window, "setTitlebarAppearsTransparent:"_sel, transparent ? YES : NO);
}

NSUInteger NSWindow_style_mask(id window) { return msg<NSUInteger>(window, "styleMask"_sel); }

// Replaces the whole mask. To drop one bit, start from NSWindow_style_mask: 15 (titled, closable,
// miniaturizable, resizable) without kResizable (8) is 7.
void NSWindow_set_style_mask(id window, NSUInteger style) { msg<void>(window, "setStyleMask:"_sel, style); }

NSRect NSWindow_frame(id window) { return msg_stret<NSRect>(window, "frame"_sel); }

// The frame includes the title bar; a wanted content area goes through
// NSWindow_frame_for_content_rect first.
void NSWindow_set_frame(id window, NSRect frame) { msg<void>(window, "setFrame:display:"_sel, frame, YES); }

NSRect NSWindow_content_rect_for_frame(id window, NSRect frame) {
  return msg_stret<NSRect>(window, "contentRectForFrameRect:"_sel, frame);
}

NSRect NSWindow_frame_for_content_rect(id window, NSRect content) {
  return msg_stret<NSRect>(window, "frameRectForContentRect:"_sel, content);
}

void NSWindow_set_content_size(id window, NSSize size) { msg<void>(window, "setContentSize:"_sel, size); }

void NSWindow_set_content_min_size(id window, NSSize size) {
  msg<void>(window, "setContentMinSize:"_sel, size);
}

void NSWindow_set_content_max_size(id window, NSSize size) {
  msg<void>(window, "setContentMaxSize:"_sel, size);
}

// With y growing upwards, the top edge is origin plus height: a frame at y 100 that is 600 high
// has its top at 700.
void NSWindow_set_frame_top_left(id window, NSPoint point) {
  msg<void>(window, "setFrameTopLeftPoint:"_sel, point);
}

void NSWindow_center(id window) { msg<void>(window, "center"_sel); }

double NSWindow_backing_scale_factor(id window) { return msg<CGFloat>(window, "backingScaleFactor"_sel); }

id NSWindow_screen(id window) { return msg(window, "screen"_sel); }

void NSWindow_order_front(id window) { msg<void>(window, "orderFront:"_sel, nil_sender()); }

void NSWindow_make_key_and_order_front(id window) {
  msg<void>(window, "makeKeyAndOrderFront:"_sel, nil_sender());
}

void NSWindow_order_out(id window) { msg<void>(window, "orderOut:"_sel, nil_sender()); }

// Unlike performClose:, this does not ask the delegate's windowShouldClose:.
void NSWindow_close(id window) { msg<void>(window, "close"_sel); }

void NSWindow_miniaturize(id window) { msg<void>(window, "miniaturize:"_sel, nil_sender()); }

// A toggle: zooming a zoomed window puts its earlier frame back, so check NSWindow_is_zoomed to
// reach a given state.
void NSWindow_zoom(id window) { msg<void>(window, "zoom:"_sel, nil_sender()); }

void NSWindow_toggle_full_screen(id window) { msg<void>(window, "toggleFullScreen:"_sel, nil_sender()); }

bool NSWindow_is_visible(id window) { return msg<BOOL>(window, "isVisible"_sel) != NO; }

bool NSWindow_is_key(id window) { return msg<BOOL>(window, "isKeyWindow"_sel) != NO; }

bool NSWindow_is_zoomed(id window) { return msg<BOOL>(window, "isZoomed"_sel) != NO; }

bool NSWindow_is_miniaturized(id window) { return msg<BOOL>(window, "isMiniaturized"_sel) != NO; }

void NSWindow_set_level(id window, NSInteger level) { msg<void>(window, "setLevel:"_sel, level); }

void NSWindow_add_collection_behavior(id window, NSUInteger behavior) {
  // Only adds bits. Adding kFullScreenPrimary (128) to a mask with kFullScreenNone (512) would
  // leave both set; NSWindow_allow_full_screen replaces instead.
  msg<void>(window, "setCollectionBehavior:"_sel,
            msg<NSUInteger>(window, "collectionBehavior"_sel) | behavior);
}

void NSWindow_end_sheets(id window) {
  // endSheet: (macOS 10.9) shows the next waiting sheet, if any; a bound keeps a sheet
  // that will not end from holding the close up.
  constexpr int kMostSheets = 16;
  // The attached sheet is asked for afresh on each pass. With three sheets, each ending in turn,
  // three passes end one each and the fourth returns on nil.
  for (int i = 0; i < kMostSheets; ++i) {
    id sheet = msg(window, "attachedSheet"_sel);
    if (sheet == nullptr) return;
    msg<void>(window, "endSheet:"_sel, sheet);
  }
}

void NSWindow_allow_full_screen(id window) {
  // Clears the exclusive group before setting one member: 513 (all spaces and kFullScreenNone)
  // loses the bits of 896 and becomes 1, then 129 with kFullScreenPrimary.
  const NSUInteger others =
      msg<NSUInteger>(window, "collectionBehavior"_sel) & ~window_collection::kFullScreenBehaviors;
  msg<void>(window, "setCollectionBehavior:"_sel, others | window_collection::kFullScreenPrimary);
}

void NSWindow_set_has_shadow(id window, bool shadow) {
  msg<void>(window, "setHasShadow:"_sel, shadow ? YES : NO);
}

void NSWindow_set_background_rgba(id window, double red, double green, double blue, double alpha) {
  // The colour comes back autoreleased; the window takes its own hold on it, so nothing is
  // released here.
  id color = msg(class_object("NSColor"), "colorWithSRGBRed:green:blue:alpha:"_sel, static_cast<CGFloat>(red),
                 static_cast<CGFloat>(green), static_cast<CGFloat>(blue), static_cast<CGFloat>(alpha));
  msg<void>(window, "setBackgroundColor:"_sel, color);
}

void NSWindow_set_shared(id window, bool shared) {
  msg<void>(window, "setSharingType:"_sel, shared ? kSharingReadOnly : kSharingNone);
}

void NSWindow_set_excluded_from_windows_menu(id window, bool excluded) {
  msg<void>(window, "setExcludedFromWindowsMenu:"_sel, excluded ? YES : NO);
}

void NSWindow_set_zoom_button_enabled(id window, bool enabled) {
  // A window whose style has no such button gives nil, and the call then does nothing.
  if (id button = msg(window, "standardWindowButton:"_sel, kZoomButton))
    msg<void>(button, "setEnabled:"_sel, enabled ? YES : NO);
}

void NSWindow_set_appearance(id window, const char* appearance_constant) {
  // A nil appearance would make the window inherit the application's.
  msg<void>(window, "setAppearance:"_sel,
            msg(class_object("NSAppearance"), "appearanceNamed:"_sel, framework_string(appearance_constant)));
}

}  // namespace corvane::shell::cocoa
