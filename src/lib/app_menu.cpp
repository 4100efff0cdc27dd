/*
 * Builds the menu bar as plain data and acts on the two custom items in it. The two functions
 * share no state: they are tied by the item ids, which build_app_menu puts on Home and Reload and
 * handle_menu_event compares with the id of the chosen item. The main window is looked up anew on
 * each event, so no pointer to it is kept between events.
 */
#include "lib/app_menu.h"

#include "lib/main_window.h"
#include "lib/page_recovery/recovery.h"

namespace corvane {

using shell::MenuItem;
using shell::PredefinedItem;

shell::MenuBar build_app_menu(const std::string& app_name, bool has_start_page) {
  const MenuItem separator = MenuItem::standard(PredefinedItem::Separator);

  shell::Submenu application{
      app_name,
      {MenuItem::standard(PredefinedItem::About), separator, MenuItem::standard(PredefinedItem::Hide),
       MenuItem::standard(PredefinedItem::HideOthers), MenuItem::standard(PredefinedItem::ShowAll), separator,
       MenuItem::standard(PredefinedItem::Quit)}};
  shell::Submenu edit{
      "Edit",
      {MenuItem::standard(PredefinedItem::Undo), MenuItem::standard(PredefinedItem::Redo), separator,
       MenuItem::standard(PredefinedItem::Cut), MenuItem::standard(PredefinedItem::Copy),
       MenuItem::standard(PredefinedItem::Paste), MenuItem::standard(PredefinedItem::SelectAll)}};

  // Reload and Home always exist; they are placed only when there is a start page to go to.
  const MenuItem reload = MenuItem::custom(std::string(RELOAD_ITEM_ID), "Reload", "CmdOrCtrl+R");
  const MenuItem home = MenuItem::custom(std::string(HOME_ITEM_ID), "Home", "CmdOrCtrl+Shift+H");
  const MenuItem full_screen = MenuItem::standard(PredefinedItem::ToggleFullScreen);
  shell::Submenu view{"View", {}};
  // Without a start page the full screen item stands alone, with no separator above it.
  if (has_start_page) {
    view.items = {home, reload, separator, full_screen};
  } else {
    view.items = {full_screen};
  }

  shell::Submenu window{
      "Window",
      {MenuItem::standard(PredefinedItem::Minimize), MenuItem::standard(PredefinedItem::Maximize), separator,
       MenuItem::standard(PredefinedItem::CloseWindow)}};
  return shell::MenuBar{{application, edit, view, window}};
}

void handle_menu_event(shell::App& app, const std::string& item_id, const url::Url& app_url) {
  shell::Window* main = app.window(std::string(MAIN_WINDOW_LABEL));
  // A missing window and a window without a webview both end up as null here, so one check covers
  // them.
  shell::Webview* webview = main != nullptr ? main->webview() : nullptr;
  if (webview == nullptr) return;
  if (item_id == HOME_ITEM_ID) {
    (void)webview->navigate(app_url.href());
  } else if (item_id == RELOAD_ITEM_ID) {
    // After a failed load or an ended web process the page cannot reload itself.
    const std::shared_ptr<page_recovery::Recovery> recovery = app.state<page_recovery::Recovery>();
    // The recovery is asked first; the script runs when its reload() returns false, and also when
    // no Recovery is registered.
    if (recovery == nullptr || !recovery->reload()) (void)webview->eval(std::string(RELOAD_SCRIPT));
  }
}

}  // namespace corvane
