#include "shell/cocoa/cocoa.nswindow.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

constexpr NSUInteger kBackingStoreBuffered = 2;
constexpr NSUInteger kZoomButton = 2;
constexpr NSUInteger kSharingNone = 0;
constexpr NSUInteger kSharingReadOnly = 1;
constexpr NSInteger kTitleVisible = 0;
constexpr NSInteger kTitleHidden = 1;

id nil_sender() { return nullptr; }

}  // namespace

Retained NSWindow_create(Class cls, NSRect content, NSUInteger style) {
  return Retained::adopt(msg(msg(reinterpret_cast<id>(cls), "alloc"),
                             "initWithContentRect:styleMask:backing:defer:", content, style,
                             kBackingStoreBuffered, NO));
}

void NSWindow_set_released_when_closed(id window, bool released) {
  msg<void>(window, "setReleasedWhenClosed:", released ? YES : NO);
}

void NSWindow_set_delegate(id window, id delegate) { msg<void>(window, "setDelegate:", delegate); }

void NSWindow_set_content_view(id window, id view) { msg<void>(window, "setContentView:", view); }

id NSWindow_content_view(id window) { return msg(window, "contentView"); }

void NSWindow_set_title(id window, const std::string& title) {
  msg<void>(window, "setTitle:", NSString_from(title));
}

std::string NSWindow_title(id window) { return NSString_to_std(msg(window, "title")); }

void NSWindow_set_title_hidden(id window, bool hidden) {
  msg<void>(window, "setTitleVisibility:", hidden ? kTitleHidden : kTitleVisible);
}

void NSWindow_set_titlebar_transparent(id window, bool transparent) {
  msg<void>(window, "setTitlebarAppearsTransparent:", transparent ? YES : NO);
}

NSUInteger NSWindow_style_mask(id window) { return msg<NSUInteger>(window, "styleMask"); }

void NSWindow_set_style_mask(id window, NSUInteger style) { msg<void>(window, "setStyleMask:", style); }

NSRect NSWindow_frame(id window) { return msg_stret<NSRect>(window, "frame"); }

void NSWindow_set_frame(id window, NSRect frame) { msg<void>(window, "setFrame:display:", frame, YES); }

NSRect NSWindow_content_rect_for_frame(id window, NSRect frame) {
  return msg_stret<NSRect>(window, "contentRectForFrameRect:", frame);
}

NSRect NSWindow_frame_for_content_rect(id window, NSRect content) {
  return msg_stret<NSRect>(window, "frameRectForContentRect:", content);
}

void NSWindow_set_content_size(id window, NSSize size) { msg<void>(window, "setContentSize:", size); }

void NSWindow_set_content_min_size(id window, NSSize size) { msg<void>(window, "setContentMinSize:", size); }

void NSWindow_set_content_max_size(id window, NSSize size) { msg<void>(window, "setContentMaxSize:", size); }

void NSWindow_set_frame_top_left(id window, NSPoint point) {
  msg<void>(window, "setFrameTopLeftPoint:", point);
}

void NSWindow_center(id window) { msg<void>(window, "center"); }

double NSWindow_backing_scale_factor(id window) { return msg<CGFloat>(window, "backingScaleFactor"); }

id NSWindow_screen(id window) { return msg(window, "screen"); }

void NSWindow_order_front(id window) { msg<void>(window, "orderFront:", nil_sender()); }

void NSWindow_make_key_and_order_front(id window) {
  msg<void>(window, "makeKeyAndOrderFront:", nil_sender());
}

void NSWindow_order_out(id window) { msg<void>(window, "orderOut:", nil_sender()); }

void NSWindow_close(id window) { msg<void>(window, "close"); }

void NSWindow_miniaturize(id window) { msg<void>(window, "miniaturize:", nil_sender()); }

void NSWindow_zoom(id window) { msg<void>(window, "zoom:", nil_sender()); }

void NSWindow_toggle_full_screen(id window) { msg<void>(window, "toggleFullScreen:", nil_sender()); }

bool NSWindow_is_visible(id window) { return msg<BOOL>(window, "isVisible") != NO; }

bool NSWindow_is_key(id window) { return msg<BOOL>(window, "isKeyWindow") != NO; }

bool NSWindow_is_zoomed(id window) { return msg<BOOL>(window, "isZoomed") != NO; }

bool NSWindow_is_miniaturized(id window) { return msg<BOOL>(window, "isMiniaturized") != NO; }

void NSWindow_set_level(id window, NSInteger level) { msg<void>(window, "setLevel:", level); }

void NSWindow_add_collection_behavior(id window, NSUInteger behavior) {
  msg<void>(window, "setCollectionBehavior:", msg<NSUInteger>(window, "collectionBehavior") | behavior);
}

void NSWindow_set_has_shadow(id window, bool shadow) {
  msg<void>(window, "setHasShadow:", shadow ? YES : NO);
}

void NSWindow_set_opaque(id window, bool opaque) { msg<void>(window, "setOpaque:", opaque ? YES : NO); }

void NSWindow_set_background_rgba(id window, double red, double green, double blue, double alpha) {
  id color = msg(class_object("NSColor"), "colorWithSRGBRed:green:blue:alpha:", static_cast<CGFloat>(red),
                 static_cast<CGFloat>(green), static_cast<CGFloat>(blue), static_cast<CGFloat>(alpha));
  msg<void>(window, "setBackgroundColor:", color);
}

void NSWindow_set_clear_background(id window) {
  msg<void>(window, "setBackgroundColor:", msg(class_object("NSColor"), "clearColor"));
}

void NSWindow_set_shared(id window, bool shared) {
  msg<void>(window, "setSharingType:", shared ? kSharingReadOnly : kSharingNone);
}

void NSWindow_set_excluded_from_windows_menu(id window, bool excluded) {
  msg<void>(window, "setExcludedFromWindowsMenu:", excluded ? YES : NO);
}

void NSWindow_set_zoom_button_enabled(id window, bool enabled) {
  if (id button = msg(window, "standardWindowButton:", kZoomButton))
    msg<void>(button, "setEnabled:", enabled ? YES : NO);
}

void NSWindow_set_appearance(id window, const char* appearance_name) {
  msg<void>(window, "setAppearance:",
            msg(class_object("NSAppearance"), "appearanceNamed:", NSString_from(appearance_name)));
}

}  // namespace corvane::shell::cocoa
