#pragma once
// NSWindow. Rectangles are in AppKit's screen coordinates: points, origin at the bottom
// left of the primary screen.

#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

namespace window_style {
inline constexpr NSUInteger kBorderless = 0;
inline constexpr NSUInteger kTitled = 1u << 0;
inline constexpr NSUInteger kClosable = 1u << 1;
inline constexpr NSUInteger kMiniaturizable = 1u << 2;
inline constexpr NSUInteger kResizable = 1u << 3;
inline constexpr NSUInteger kFullScreen = 1u << 14;
inline constexpr NSUInteger kFullSizeContentView = 1u << 15;
}  // namespace window_style

namespace window_level {
inline constexpr NSInteger kBelowNormal = -1;
inline constexpr NSInteger kNormal = 0;
inline constexpr NSInteger kFloating = 3;
}  // namespace window_level

namespace window_collection {
inline constexpr NSUInteger kCanJoinAllSpaces = 1u << 0;
inline constexpr NSUInteger kFullScreenPrimary = 1u << 7;
inline constexpr NSUInteger kFullScreenAuxiliary = 1u << 8;
inline constexpr NSUInteger kFullScreenNone = 1u << 9;  // macOS 10.7
// At most one of these may be set.
inline constexpr NSUInteger kFullScreenBehaviors =
    kFullScreenPrimary | kFullScreenAuxiliary | kFullScreenNone;
}  // namespace window_collection

// Windows never join one another as tabs, whatever the user's preference for tabs: each
// window keeps a frame of its own for geometry, show and hide, and the saved state.
void NSWindow_disallow_automatic_tabbing();

// A window of class `cls` (NSWindow or a subclass) whose content area is `content`.
Retained NSWindow_create(Class cls, NSRect content, NSUInteger style);
void NSWindow_set_released_when_closed(id window, bool released);
void NSWindow_set_delegate(id window, id delegate);
void NSWindow_set_content_view(id window, id view);
id NSWindow_content_view(id window);
// The part of the window that title bars and toolbars leave uncovered, in window
// coordinates (less than the content view where the title bar lies over it).
NSRect NSWindow_content_layout_rect(id window);
// Gives `responder` (a view of the window) the keyboard focus.
void NSWindow_make_first_responder(id window, id responder);

void NSWindow_set_title(id window, const std::string& title);
std::string NSWindow_title(id window);
void NSWindow_set_title_hidden(id window, bool hidden);
void NSWindow_set_titlebar_transparent(id window, bool transparent);

NSUInteger NSWindow_style_mask(id window);
void NSWindow_set_style_mask(id window, NSUInteger style);

NSRect NSWindow_frame(id window);
void NSWindow_set_frame(id window, NSRect frame);
NSRect NSWindow_content_rect_for_frame(id window, NSRect frame);
NSRect NSWindow_frame_for_content_rect(id window, NSRect content);
void NSWindow_set_content_size(id window, NSSize size);
void NSWindow_set_content_min_size(id window, NSSize size);
void NSWindow_set_content_max_size(id window, NSSize size);
void NSWindow_set_frame_top_left(id window, NSPoint point);
void NSWindow_center(id window);
double NSWindow_backing_scale_factor(id window);
// The screen the window is mostly on; nil when it is on none.
id NSWindow_screen(id window);

void NSWindow_order_front(id window);
void NSWindow_make_key_and_order_front(id window);
void NSWindow_order_out(id window);
void NSWindow_close(id window);
void NSWindow_miniaturize(id window);
void NSWindow_zoom(id window);
void NSWindow_toggle_full_screen(id window);
// Ends the sheets on `window` (a shown one and those waiting behind it) as dismissed: each
// one's completion handler runs now. A window that closes does not do it by itself.
void NSWindow_end_sheets(id window);

bool NSWindow_is_visible(id window);
bool NSWindow_is_key(id window);
bool NSWindow_is_zoomed(id window);
bool NSWindow_is_miniaturized(id window);

void NSWindow_set_level(id window, NSInteger level);
void NSWindow_add_collection_behavior(id window, NSUInteger behavior);
// Makes the window one that may be full screen on a space of its own, in place of any
// other full-screen behaviour it had.
void NSWindow_allow_full_screen(id window);
void NSWindow_set_has_shadow(id window, bool shadow);
void NSWindow_set_background_rgba(id window, double red, double green, double blue, double alpha);
// Shown to screen sharing and screenshots, or not.
void NSWindow_set_shared(id window, bool shared);
void NSWindow_set_excluded_from_windows_menu(id window, bool excluded);
void NSWindow_set_zoom_button_enabled(id window, bool enabled);
// The appearance AppKit exports under the constant named "NSAppearanceNameAqua" or
// "NSAppearanceNameDarkAqua".
void NSWindow_set_appearance(id window, const char* appearance_constant);

}  // namespace corvane::shell::cocoa
