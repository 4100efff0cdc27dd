/*
 * Builds menus out of AppKit objects: create a menu and its items, set up each item, then add it
 * to the menu or hang a submenu on it. The create functions hand over an owning Retained, while
 * the separator comes as a plain id.
 */
#include "shell/cocoa/cocoa.nsmenu.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

Retained NSMenu_create(const std::string& title) {
  return Retained::adopt(
      msg(msg(class_object("NSMenu"), "alloc"_sel), "initWithTitle:"_sel, NSString_from(title)));
}

// The menu retains the item, so the caller may let go of its own reference afterwards. An item can
// belong to one menu at a time.
void NSMenu_add_item(id menu, id item) { msg<void>(menu, "addItem:"_sel, item); }

Retained NSMenuItem_create(const std::string& title, SEL action, const std::string& key_equivalent) {
  return Retained::adopt(msg(msg(class_object("NSMenuItem"), "alloc"_sel),
                             "initWithTitle:action:keyEquivalent:"_sel, NSString_from(title), action,
                             NSString_from(key_equivalent)));
}

id NSMenuItem_separator() { return msg(class_object("NSMenuItem"), "separatorItem"_sel); }

// Replaces the whole mask, which is Command for a new item; Shift with Command therefore needs
// both bits.
void NSMenuItem_set_modifiers(id item, NSUInteger modifiers) {
  msg<void>(item, "setKeyEquivalentModifierMask:"_sel, modifiers);
}

// The item does not retain its target, which has to be kept alive elsewhere.
void NSMenuItem_set_target(id item, id target) { msg<void>(item, "setTarget:"_sel, target); }

void NSMenuItem_set_tag(id item, NSInteger tag) { msg<void>(item, "setTag:"_sel, tag); }

NSInteger NSMenuItem_tag(id item) { return msg<NSInteger>(item, "tag"_sel); }

void NSMenuItem_set_submenu(id item, id submenu) { msg<void>(item, "setSubmenu:"_sel, submenu); }

}  // namespace corvane::shell::cocoa
