#include "shell/cocoa/cocoa.nsevent.h"

#include <utility>

namespace corvane::shell::cocoa {

InputEventMonitor::InputEventMonitor(std::function<void(id window)> seen) {
  Retained handler = make_block_returning_object([seen = std::move(seen)](id event) -> id {
    seen(msg(event, "window"_sel));
    return event;
  });
  // +addLocalMonitorForEventsMatchingMask:handler: copies the block and answers an object
  // it does not hand over; ours until +removeMonitor:.
  monitor_ = Retained::retain(
      msg(class_object("NSEvent"), "addLocalMonitorForEventsMatchingMask:handler:"_sel,
          event_mask::kLeftMouseDown | event_mask::kRightMouseDown | event_mask::kOtherMouseDown |
              event_mask::kKeyDown,
          handler.get()));
}

InputEventMonitor::~InputEventMonitor() {
  if (monitor_) msg<void>(class_object("NSEvent"), "removeMonitor:"_sel, monitor_.get());
}

}  // namespace corvane::shell::cocoa
