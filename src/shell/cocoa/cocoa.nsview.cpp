/*
 * Creates and drives the native views that the shell lays over its web content. The create
 * functions return owning references; a view shows up once it is added to a superview, which then
 * retains it as well. The remaining functions take any fitting view or control and pass a single
 * message on to it.
 */
#include "shell/cocoa/cocoa.nsview.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

// An object from alloc and init already belongs to the caller, so it is adopted; retaining it
// again would leak it.
Retained create_view(const char* cls, NSRect frame) {
  return Retained::adopt(msg(msg(class_object(cls), "alloc"_sel), "initWithFrame:"_sel, frame));
}

}  // namespace

void NSView_add_subview(id view, id subview) { msg<void>(view, "addSubview:"_sel, subview); }

void NSView_set_frame(id view, NSRect frame) { msg<void>(view, "setFrame:"_sel, frame); }

void NSView_set_autoresizing_mask(id view, NSUInteger mask) {
  msg<void>(view, "setAutoresizingMask:"_sel, mask);
}

void NSView_set_hidden(id view, bool hidden) { msg<void>(view, "setHidden:"_sel, hidden ? YES : NO); }

bool NSView_is_hidden(id view) { return msg<BOOL>(view, "isHidden"_sel) != NO; }

bool NSView_is_flipped(id view) { return msg<BOOL>(view, "isFlipped"_sel) != NO; }

id NSView_window(id view) { return msg(view, "window"_sel); }

Retained NSVisualEffectView_create_popover(NSRect frame) {
  Retained view = create_view("NSVisualEffectView", frame);
  msg<void>(view.get(), "setMaterial:"_sel, visual_effect::kMaterialPopover);
  msg<void>(view.get(), "setBlendingMode:"_sel, visual_effect::kBlendingWithinWindow);
  msg<void>(view.get(), "setState:"_sel, visual_effect::kStateActive);
  return view;
}

// The field does not retain `target`: the caller keeps it alive, or clears it with
// NSControl_set_target before it goes away.
Retained NSSearchField_create(NSRect frame, const std::string& placeholder, id target, SEL action) {
  Retained field = create_view("NSSearchField", frame);
  msg<void>(field.get(), "setPlaceholderString:"_sel, NSString_from(placeholder));
  msg<void>(field.get(), "setSendsSearchStringImmediately:"_sel, YES);
  msg<void>(field.get(), "setTarget:"_sel, target);
  msg<void>(field.get(), "setAction:"_sel, action);
  return field;
}

void NSControl_set_target(id control, id target) { msg<void>(control, "setTarget:"_sel, target); }

std::string NSControl_string(id control) { return NSString_to_std(msg(control, "stringValue"_sel)); }

// Setting the text from code does not send the field's action, so a caller that needs the search
// to follow has to start it itself.
void NSControl_set_string(id control, const std::string& text) {
  msg<void>(control, "setStringValue:"_sel, NSString_from(text));
}

void NSTextField_select_text(id field) { msg<void>(field, "selectText:"_sel, static_cast<id>(nullptr)); }

// AppKit lends a control a shared editor while its text is being edited; without one the answer is
// nil.
bool NSControl_is_editing(id control) { return msg(control, "currentEditor"_sel) != nullptr; }

Retained NSTextField_create_label(NSRect frame) {
  // This factory method returns an object the caller does not own, so it is retained here, unlike
  // the adopted views from create_view.
  Retained label =
      Retained::retain(msg(class_object("NSTextField"), "labelWithString:"_sel, NSString_from("")));
  // The factory sizes the label to its text, which is empty here, so the wanted frame has to be
  // set afterwards.
  NSView_set_frame(label.get(), frame);
  return label;
}

}  // namespace corvane::shell::cocoa
