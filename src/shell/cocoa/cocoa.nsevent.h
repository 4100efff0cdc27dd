#pragma once
// NSEvent: the application's local event monitors and what a key or mouse event tells.

#include <functional>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

inline constexpr unsigned long long kEventMaskKeyDown = 1ull << 10;
inline constexpr unsigned long long kEventMaskOtherMouseDown = 1ull << 25;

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

}  // namespace corvane::shell::cocoa
