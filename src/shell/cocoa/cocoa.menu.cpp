// The menu bar: macOS's standard items for the predefined ones, and the shell's own items
// with their key equivalents.

#include <cstdint>

#include "shell/accelerator.h"
#include "shell/cocoa/cocoa.nsapplication.h"
#include "shell/cocoa/cocoa.nsmenu.h"
#include "shell/cocoa/cocoa.shell.h"

namespace corvane::shell::cocoa {

namespace {

// A shortcut as NSMenuItem takes it: the key's character and a mask of modifiers. The default, an
// empty key and no modifiers, stands for an item without a shortcut.
struct KeyEquivalent {
  std::string key;
  NSUInteger modifiers = 0;
};

// A character of AppKit's private-use range for function keys, as UTF-8.
std::string function_key(uint32_t code_point) {
  // Three-byte UTF-8, right only for code points from 0x800 to 0xFFFF, which covers those passed
  // below. 0xF704 becomes EF 9C 84.
  return {static_cast<char>(0xE0 | (code_point >> 12)), static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code_point & 0x3F))};
}

Result<std::string> key_character(const std::string& key) {
  if (key.size() == 1) return key;  // a letter or digit, lower case
  // Only names made of F and digits are read as a number. F12 gives 12 and so 0xF70F; F25 is out
  // of range, matches neither table below and ends in the failure.
  if (key.size() >= 2 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(key.substr(1));
    if (n >= 1 && n <= 24) return function_key(0xF704 + static_cast<uint32_t>(n - 1));
  }
  // Names are compared exactly, case included, so they must be spelled as parse_accelerator
  // returns them.
  static const std::pair<const char*, const char*> kPlain[] = {
      {"Return", "\r"}, {"Escape", "\x1b"}, {"Tab", "\t"},  {"space", " "}, {"BackSpace", "\x7f"},
      {"plus", "+"},    {"minus", "-"},     {"equal", "="}, {"comma", ","}, {"period", "."},
  };
  for (const auto& [name, text] : kPlain) {
    if (key == name) return std::string(text);
  }
  // Delete here is the forward delete key, distinct from BackSpace in the table above.
  static const std::pair<const char*, uint32_t> kFunction[] = {
      {"Up", 0xF700},     {"Down", 0xF701}, {"Left", 0xF702}, {"Right", 0xF703},   {"Insert", 0xF727},
      {"Delete", 0xF728}, {"Home", 0xF729}, {"End", 0xF72B},  {"Page_Up", 0xF72C}, {"Page_Down", 0xF72D},
  };
  for (const auto& [name, code_point] : kFunction) {
    if (key == name) return function_key(code_point);
  }
  return fail("the key `" + key + "` has no key equivalent on macOS");
}

// CmdOrCtrl (and Cmd, Super) is Command on macOS.
Result<KeyEquivalent> key_equivalent(const std::string& text) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return fail(accelerator.error());
  auto key = key_character(accelerator->key);
  if (!key) return fail(key.error());
  KeyEquivalent out{*key, 0};
  // Both flags set the same bit, so an accelerator naming both still asks for Command once. Shift
  // goes into the mask and the letter stays lower case: primary, shift and "s" give "s" with
  // kCommand and kShift.
  if (accelerator->primary || accelerator->super) out.modifiers |= key_modifier::kCommand;
  if (accelerator->control) out.modifiers |= key_modifier::kControl;
  if (accelerator->shift) out.modifiers |= key_modifier::kShift;
  if (accelerator->alt) out.modifiers |= key_modifier::kOption;
  return out;
}

struct StandardItem {
  std::string title;
  SEL action;
  KeyEquivalent key;
  bool to_application;  // sent to NSApp rather than along the responder chain
};

// macOS's own titles, actions and shortcuts for the predefined items. The Edit actions go
// to the first responder, the focused web content; the window actions to the key window.
StandardItem standard_item(PredefinedItem item, const std::string& app_name) {
  using namespace key_modifier;
  switch (item) {
    case PredefinedItem::Separator:
      // set_menu adds separators itself before it gets as far as calling this; the case keeps the
      // switch complete.
      return {};
    case PredefinedItem::About:
      return {"About " + app_name, "orderFrontStandardAboutPanel:"_sel, {}, true};
    case PredefinedItem::Hide:
      return {"Hide " + app_name, "hide:"_sel, {"h", kCommand}, true};
    case PredefinedItem::HideOthers:
      return {"Hide Others", "hideOtherApplications:"_sel, {"h", kCommand | kOption}, true};
    case PredefinedItem::ShowAll:
      return {"Show All", "unhideAllApplications:"_sel, {}, true};
    case PredefinedItem::Quit:
      return {"Quit " + app_name, "terminate:"_sel, {"q", kCommand}, true};
    case PredefinedItem::Undo:
      return {"Undo", "undo:"_sel, {"z", kCommand}, false};
    case PredefinedItem::Redo:
      return {"Redo", "redo:"_sel, {"z", kCommand | kShift}, false};
    case PredefinedItem::Cut:
      return {"Cut", "cut:"_sel, {"x", kCommand}, false};
    case PredefinedItem::Copy:
      return {"Copy", "copy:"_sel, {"c", kCommand}, false};
    case PredefinedItem::Paste:
      return {"Paste", "paste:"_sel, {"v", kCommand}, false};
    case PredefinedItem::SelectAll:
      return {"Select All", "selectAll:"_sel, {"a", kCommand}, false};
    // AppKit retitles this item "Exit Full Screen" while the key window is full screen.
    case PredefinedItem::ToggleFullScreen:
      return {"Enter Full Screen", "toggleFullScreen:"_sel, {"f", kCommand | kControl}, false};
    case PredefinedItem::Minimize:
      return {"Minimize", "performMiniaturize:"_sel, {"m", kCommand}, false};
    case PredefinedItem::Maximize:
      return {"Zoom", "performZoom:"_sel, {}, false};
    case PredefinedItem::CloseWindow:
      return {"Close Window", "performClose:"_sel, {"w", kCommand}, false};
  }
  return {};
}

}  // namespace

Status CocoaApp::set_menu(const MenuBar& menu) {
  // Every accelerator is checked before anything changes.
  for (const auto& submenu : menu.submenus) {
    for (const auto& item : submenu.items) {
      // This covers predefined items too, although the second pass gives those their standard
      // shortcut and ignores the accelerator set on them.
      if (!item.accelerator) continue;
      if (auto key = key_equivalent(*item.accelerator); !key) return fail(key.error());
    }
  }

  AutoreleasePool pool;
  id app = NSApplication_shared();
  Retained bar = NSMenu_create("");
  std::vector<std::string> item_ids;
  // Not retained: the bar owns the menu through its holder item, and the bar lives to the end of
  // this function. Stays nil when no submenu has a Minimize item.
  id windows_menu = nullptr;
  for (const auto& submenu : menu.submenus) {
    // A menu bar holds items, not menus, so each submenu hangs from an item that has no action of
    // its own.
    Retained holder = NSMenuItem_create(submenu.title, nullptr, "");
    Retained items = NSMenu_create(submenu.title);
    for (const auto& item : submenu.items) {
      if (item.predefined == PredefinedItem::Separator) {
        NSMenu_add_item(items.get(), NSMenuItem_separator());
        continue;
      }
      if (item.predefined) {
        const StandardItem standard = standard_item(*item.predefined, config_.product_name);
        Retained entry = NSMenuItem_create(standard.title, standard.action, standard.key.key);
        NSMenuItem_set_modifiers(entry.get(), standard.key.modifiers);
        // An item left without a target has its action sent along the responder chain, which is
        // how Copy or Paste reaches the focused view.
        if (standard.to_application) NSMenuItem_set_target(entry.get(), app);
        NSMenu_add_item(items.get(), entry.get());
        // The submenu with Minimize is taken as the window menu; if several have one, the last
        // wins.
        if (*item.predefined == PredefinedItem::Minimize) windows_menu = items.get();
        continue;
      }
      KeyEquivalent key;
      // Dereferenced without a test because the first pass has already accepted this same text.
      if (item.accelerator) key = *key_equivalent(*item.accelerator);
      Retained entry = NSMenuItem_create(item.label, "corvaneMenuItemChosen:"_sel, key.key);
      NSMenuItem_set_modifiers(entry.get(), key.modifiers);
      NSMenuItem_set_target(entry.get(), menu_target_.get());
      // The tag is the item's index in item_ids, taken before its id is pushed. Separators and
      // predefined items use no number: an own item, a separator and another own item get tags 0,
      // none and 1. Numbering runs on across submenus.
      NSMenuItem_set_tag(entry.get(), static_cast<NSInteger>(item_ids.size()));
      item_ids.push_back(item.id);
      NSMenu_add_item(items.get(), entry.get());
    }
    NSMenuItem_set_submenu(holder.get(), items.get());
    NSMenu_add_item(bar.get(), holder.get());
  }
  // The first submenu is the application menu: macOS titles it with the application's name.
  NSApplication_set_main_menu(app, bar.get());
  NSApplication_set_windows_menu(app, windows_menu);
  // The bar and the ids are replaced together, since the tags of the new items index the new list.
  // The previous bar is let go only after the application has been given its successor.
  menu_bar_ = std::move(bar);
  menu_item_ids_ = std::move(item_ids);
  return {};
}

}  // namespace corvane::shell::cocoa
