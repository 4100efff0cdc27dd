#pragma once
// NSEvent: a local monitor of the application's input events, which sees every mouse-down
// and key-down before the window (and the web content in it) does.

#include <functional>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// NSEventMask (unsigned long long) bits: 1 << NSEventType.
namespace event_mask {
inline constexpr unsigned long long kLeftMouseDown = 1ULL << 1;
inline constexpr unsigned long long kRightMouseDown = 1ULL << 3;
inline constexpr unsigned long long kKeyDown = 1ULL << 10;
inline constexpr unsigned long long kOtherMouseDown = 1ULL << 25;
}  // namespace event_mask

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
