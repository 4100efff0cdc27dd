/*
 * Registers block handlers that see input events on their way to a window, and reads single
 * properties out of an event. InputEventMonitor builds on the free functions: its constructor
 * registers a handler that reports each event's window, and its destructor unregisters it.
 */
#include "shell/cocoa/cocoa.nsevent.h"

#include <utility>

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

// The result is retained, so the caller holds a reference of its own. Dropping that reference does
// not end the monitoring; NSEvent_remove_monitor does.
Retained NSEvent_add_local_monitor(unsigned long long mask, std::function<id(id event)> handler) {
  Retained block = make_block_returning_object(std::move(handler));
  return Retained::retain(
      msg(class_object("NSEvent"), "addLocalMonitorForEventsMatchingMask:handler:"_sel, mask, block.get()));
}

void NSEvent_remove_monitor(id monitor) { msg<void>(class_object("NSEvent"), "removeMonitor:"_sel, monitor); }

// The flags can hold further bits, such as Caps Lock, so test single modifiers with a mask rather
// than comparing the whole value.
NSUInteger NSEvent_modifier_flags(id event) { return msg<NSUInteger>(event, "modifierFlags"_sel); }

std::string NSEvent_characters_ignoring_modifiers(id event) {
  return NSString_to_std(msg(event, "charactersIgnoringModifiers"_sel));
}

// Valid for key events only; AppKit raises an exception for other kinds.
unsigned short NSEvent_key_code(id event) { return msg<unsigned short>(event, "keyCode"_sel); }

NSInteger NSEvent_button_number(id event) { return msg<NSInteger>(event, "buttonNumber"_sel); }

id NSEvent_window(id event) { return msg(event, "window"_sel); }

InputEventMonitor::InputEventMonitor(std::function<void(id window)> seen) {
  // +addLocalMonitorForEventsMatchingMask:handler: copies the block and answers an object
  // it does not hand over; ours until +removeMonitor:.
  monitor_ = NSEvent_add_local_monitor(event_mask::kLeftMouseDown | event_mask::kRightMouseDown |
                                           event_mask::kOtherMouseDown | event_mask::kKeyDown,
                                       [seen = std::move(seen)](id event) -> id {
                                         // This runs before the window gets the event, so slow
                                         // work in the callback delays the input.
                                         seen(NSEvent_window(event));
                                         return event;
                                       });
}

// The body runs before the member is released, so the monitor object is still alive when it is
// removed. After that the callback gets no more events.
InputEventMonitor::~InputEventMonitor() {
  if (monitor_) NSEvent_remove_monitor(monitor_.get());
}

}  // namespace corvane::shell::cocoa
