#pragma once
// NSEvent: the application's local event monitors, which see an input event before its
// window (and the web content in it) does, and what a key or mouse event tells.

#include <functional>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// NSEventMask (unsigned long long) bits: 1 << NSEventType.
namespace event_mask {
inline constexpr unsigned long long kLeftMouseDown = 1ULL << 1;
inline constexpr unsigned long long kRightMouseDown = 1ULL << 3;
inline constexpr unsigned long long kKeyDown = 1ULL << 10;
inline constexpr unsigned long long kOtherMouseDown = 1ULL << 25;
}  // namespace event_mask

inline constexpr NSUInteger kEventModifierShift = 1ul << 17;
inline constexpr NSUInteger kEventModifierControl = 1ul << 18;
inline constexpr NSUInteger kEventModifierOption = 1ul << 19;
inline constexpr NSUInteger kEventModifierCommand = 1ul << 20;

// Events of the kinds in `mask` reach `handler` before their window; it returns the event to
// pass it on, or nil to swallow it. The monitor runs until removed.
Retained NSEvent_add_local_monitor(unsigned long long mask, std::function<id(id event)> handler);
void NSEvent_remove_monitor(id monitor);

NSUInteger NSEvent_modifier_flags(id event);
// The characters of a key event without modifiers other than Shift.
std::string NSEvent_characters_ignoring_modifiers(id event);
unsigned short NSEvent_key_code(id event);
// The mouse button of a mouse event: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
NSInteger NSEvent_button_number(id event);
// The window the event is for; nil for none.
id NSEvent_window(id event);

// Watches mouse-downs (any button) and key-downs in the application's windows and calls
// `seen` with the window each went to (nil for an event without one). The events go on
// unchanged. Removed when the watcher ends.
class InputEventMonitor {
 public:
  explicit InputEventMonitor(std::function<void(id window)> seen);
  ~InputEventMonitor();
  InputEventMonitor(const InputEventMonitor&) = delete;
  InputEventMonitor& operator=(const InputEventMonitor&) = delete;

 private:
  Retained monitor_;
};

}  // namespace corvane::shell::cocoa
