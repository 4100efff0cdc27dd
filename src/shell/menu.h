#pragma once
// The application menu: submenus of predefined and custom items.

#include <optional>
#include <string>
#include <vector>

namespace corvane::shell {

enum class PredefinedItem {
  Separator,
  About,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Maximize,
  CloseWindow,
};

struct MenuItem {
  // Custom items have an id (raised with menu events) and a label; predefined ones neither.
  std::optional<PredefinedItem> predefined;
  std::string id;
  std::string label;
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+H"

  static MenuItem standard(PredefinedItem item) { return {item, {}, {}, {}}; }
  static MenuItem custom(std::string id, std::string label, std::optional<std::string> accelerator) {
    return {std::nullopt, std::move(id), std::move(label), std::move(accelerator)};
  }
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

}  // namespace corvane::shell
