#include "shell/cocoa/cocoa.nsmenu.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

Retained NSMenu_create(const std::string& title) {
  return Retained::adopt(msg(msg(class_object("NSMenu"), "alloc"), "initWithTitle:", NSString_from(title)));
}

void NSMenu_add_item(id menu, id item) { msg<void>(menu, "addItem:", item); }

Retained NSMenuItem_create(const std::string& title, const char* action, const std::string& key_equivalent) {
  return Retained::adopt(msg(msg(class_object("NSMenuItem"), "alloc"),
                             "initWithTitle:action:keyEquivalent:", NSString_from(title),
                             action != nullptr ? selector(action) : nullptr, NSString_from(key_equivalent)));
}

id NSMenuItem_separator() { return msg(class_object("NSMenuItem"), "separatorItem"); }

void NSMenuItem_set_modifiers(id item, NSUInteger modifiers) {
  msg<void>(item, "setKeyEquivalentModifierMask:", modifiers);
}

void NSMenuItem_set_target(id item, id target) { msg<void>(item, "setTarget:", target); }

void NSMenuItem_set_tag(id item, NSInteger tag) { msg<void>(item, "setTag:", tag); }

NSInteger NSMenuItem_tag(id item) { return msg<NSInteger>(item, "tag"); }

void NSMenuItem_set_submenu(id item, id submenu) { msg<void>(item, "setSubmenu:", submenu); }

}  // namespace corvane::shell::cocoa
