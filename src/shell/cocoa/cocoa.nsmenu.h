#pragma once
// NSMenu and NSMenuItem.

#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

namespace key_modifier {
inline constexpr NSUInteger kShift = 1u << 17;
inline constexpr NSUInteger kControl = 1u << 18;
inline constexpr NSUInteger kOption = 1u << 19;
inline constexpr NSUInteger kCommand = 1u << 20;
}  // namespace key_modifier

Retained NSMenu_create(const std::string& title);
void NSMenu_add_item(id menu, id item);

// An item sending `action` (nil: none) to its target; without a target, to the first
// responder that handles it.
Retained NSMenuItem_create(const std::string& title, SEL action, const std::string& key_equivalent);
id NSMenuItem_separator();
void NSMenuItem_set_modifiers(id item, NSUInteger modifiers);
void NSMenuItem_set_target(id item, id target);
void NSMenuItem_set_tag(id item, NSInteger tag);
NSInteger NSMenuItem_tag(id item);
void NSMenuItem_set_submenu(id item, id submenu);

}  // namespace corvane::shell::cocoa
