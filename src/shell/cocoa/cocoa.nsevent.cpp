#include "shell/cocoa/cocoa.nsevent.h"

#include <utility>

namespace corvane::shell::cocoa {

namespace {

// NSEventMask (unsigned long long) bits: 1 << NSEventType.
constexpr unsigned long long kLeftMouseDownMask = 1ULL << 1;
constexpr unsigned long long kRightMouseDownMask = 1ULL << 3;
constexpr unsigned long long kKeyDownMask = 1ULL << 10;
constexpr unsigned long long kOtherMouseDownMask = 1ULL << 25;

}  // namespace

InputEventMonitor::InputEventMonitor(std::function<void(id window)> seen) {
  Retained handler = make_block_returning_object([seen = std::move(seen)](id event) -> id {
    seen(msg(event, "window"_sel));
    return event;
  });
  // +addLocalMonitorForEventsMatchingMask:handler: copies the block and answers an object
  // it does not hand over; ours until +removeMonitor:.
  monitor_ = Retained::retain(
      msg(class_object("NSEvent"), "addLocalMonitorForEventsMatchingMask:handler:"_sel,
          kLeftMouseDownMask | kRightMouseDownMask | kOtherMouseDownMask | kKeyDownMask, handler.get()));
}

InputEventMonitor::~InputEventMonitor() {
  if (monitor_) msg<void>(class_object("NSEvent"), "removeMonitor:"_sel, monitor_.get());
}

}  // namespace corvane::shell::cocoa
