#pragma once
// AppKit views of the shell's own, laid over the web view: plain views, a search field, a
// label, and the translucent backing AppKit draws for panels.

#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// NSAutoresizingMaskOptions: which margins and sizes follow the superview's size.
namespace autoresizing {
inline constexpr NSUInteger kMinXMargin = 1;
inline constexpr NSUInteger kMinYMargin = 8;
inline constexpr NSUInteger kMaxYMargin = 32;
}  // namespace autoresizing

// How an NSVisualEffectView draws: the popover material, blended with the window's content
// below it, active whether or not the window is key.
namespace visual_effect {
inline constexpr NSInteger kMaterialPopover = 6;
inline constexpr NSInteger kBlendingWithinWindow = 1;
inline constexpr NSInteger kStateActive = 1;
}  // namespace visual_effect

void NSView_add_subview(id view, id subview);
void NSView_set_frame(id view, NSRect frame);
void NSView_set_autoresizing_mask(id view, NSUInteger mask);
void NSView_set_hidden(id view, bool hidden);
bool NSView_is_hidden(id view);
// Whether the view's y axis runs down from its top edge (AppKit's default runs up).
bool NSView_is_flipped(id view);
id NSView_window(id view);

// A panel's translucent backing, as AppKit draws popovers, blended with what lies below it in
// the window.
Retained NSVisualEffectView_create_popover(NSRect frame);

// A search field, with `placeholder` shown while it is empty, that sends `action` to `target`
// on every change of its text (and when its clear button empties it).
Retained NSSearchField_create(NSRect frame, const std::string& placeholder, id target, SEL action);
void NSControl_set_target(id control, id target);
std::string NSControl_string(id control);
void NSControl_set_string(id control, const std::string& text);
// Gives the field the focus with all its text selected, so that typing replaces it.
void NSTextField_select_text(id field);
// Whether the field is being edited: it has the focus of its window.
bool NSControl_is_editing(id control);

// A label: one line of text the user can neither edit nor select.
Retained NSTextField_create_label(NSRect frame);

}  // namespace corvane::shell::cocoa
