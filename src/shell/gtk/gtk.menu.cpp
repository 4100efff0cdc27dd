// The application menu on GTK: each window carries the menu bar, hidden until Alt is
// pressed, with the items' shortcuts on the window's accelerator group; predefined items
// act on the active window.

#include "shell/accelerator.h"
#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

struct MenuAction {
  GtkShellApp* app;
  GtkShellWindow* window;
  std::optional<PredefinedItem> predefined;
  std::string id;
};

void on_menu_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<MenuAction*>(data);
  if (action->predefined) {
    action->app->perform(*action->predefined, *action->window);
  } else {
    action->app->menu_item_chosen(action->id);
  }
}

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  on_menu_activate(nullptr, data);
  return TRUE;
}

// The menu bar is hidden until Alt is pressed (and again once a menu closes), so the page
// fills the window as on a system with a global menu bar. Shortcuts live on the window's
// accelerator group and work whether the bar shows or not. Alt held for another key
// (Alt+Left goes back) is a chord, not a tap of Alt: a key released while Alt is down marks
// it so.
constexpr const char* kChordMark = "alt-chord";

bool is_alt(guint keyval) { return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R; }

gboolean on_menu_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* menubar = static_cast<GtkWidget*>(data);
  if (event->type == GDK_KEY_PRESS) {
    if (is_alt(event->keyval)) g_object_set_data(G_OBJECT(menubar), kChordMark, nullptr);
    return FALSE;
  }
  if (!is_alt(event->keyval)) {
    g_object_set_data(G_OBJECT(menubar), kChordMark, GINT_TO_POINTER(1));
    return FALSE;
  }
  const bool chord = g_object_get_data(G_OBJECT(menubar), kChordMark) != nullptr;
  if (!chord && (event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK)) == 0) {
    if (gtk_widget_get_visible(menubar)) {
      gtk_widget_hide(menubar);
    } else {
      // show_all stops at a widget marked no-show-all, which keeps the bar out of the
      // window's own show_all; lift the mark while showing the bar and its items.
      gtk_widget_set_no_show_all(menubar, FALSE);
      gtk_widget_show_all(menubar);
      gtk_widget_set_no_show_all(menubar, TRUE);
    }
  }
  return FALSE;
}

void on_menu_closed(GtkMenuShell* shell, gpointer) { gtk_widget_hide(GTK_WIDGET(shell)); }

// Shortcuts of the predefined items that the shell binds itself. The Edit items' usual
// shortcuts are only shown: the focused page handles those keys.
struct PredefinedShortcut {
  const char* accelerator;
  bool bound;
};
std::optional<PredefinedShortcut> predefined_shortcut(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::Quit:
      return PredefinedShortcut{"<Primary>q", true};
    case PredefinedItem::CloseWindow:
      return PredefinedShortcut{"<Primary>w", true};
    case PredefinedItem::Minimize:
      return PredefinedShortcut{"<Primary>m", true};
    case PredefinedItem::ToggleFullScreen:
      return PredefinedShortcut{"F11", true};
    case PredefinedItem::Undo:
      return PredefinedShortcut{"<Primary>z", false};
    case PredefinedItem::Redo:
      return PredefinedShortcut{"<Primary><Shift>z", false};
    case PredefinedItem::Cut:
      return PredefinedShortcut{"<Primary>x", false};
    case PredefinedItem::Copy:
      return PredefinedShortcut{"<Primary>c", false};
    case PredefinedItem::Paste:
      return PredefinedShortcut{"<Primary>v", false};
    case PredefinedItem::SelectAll:
      return PredefinedShortcut{"<Primary>a", false};
    default:
      return std::nullopt;
  }
}

void add_shortcut(GtkWidget* item, GtkAccelGroup* group, const std::string& accelerator, bool bound,
                  const MenuAction& action) {
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  if (key == 0) return;
  if (bound) {
    GClosure* closure =
        g_cclosure_new(G_CALLBACK(on_accelerator), hand_over(std::make_unique<MenuAction>(action)),
                       closure_notify<MenuAction>);
    gtk_accel_group_connect(group, key, mods, GTK_ACCEL_VISIBLE, closure);
  }
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
}

}  // namespace

std::string predefined_label(PredefinedItem item, const std::string& app_name) {
  switch (item) {
    case PredefinedItem::Separator:
      return "";
    case PredefinedItem::About:
      return "About " + app_name;
    case PredefinedItem::Hide:
      return "Hide " + app_name;
    case PredefinedItem::HideOthers:
      return "Hide Others";
    case PredefinedItem::ShowAll:
      return "Show All";
    case PredefinedItem::Quit:
      return "Quit " + app_name;
    case PredefinedItem::Undo:
      return "Undo";
    case PredefinedItem::Redo:
      return "Redo";
    case PredefinedItem::Cut:
      return "Cut";
    case PredefinedItem::Copy:
      return "Copy";
    case PredefinedItem::Paste:
      return "Paste";
    case PredefinedItem::SelectAll:
      return "Select All";
    case PredefinedItem::ToggleFullScreen:
      return "Toggle Full Screen";
    case PredefinedItem::Minimize:
      return "Minimize";
    case PredefinedItem::Maximize:
      return "Maximize";
    case PredefinedItem::CloseWindow:
      return "Close Window";
  }
  return "";
}

void GtkShellWindow::install_menu(const MenuBar& menu) {
  if (menubar_ != nullptr) gtk_widget_destroy(menubar_);
  if (accel_group_ != nullptr) {
    gtk_window_remove_accel_group(gtk_window(), accel_group_);
    g_object_unref(accel_group_);
  }
  accel_group_ = gtk_accel_group_new();
  gtk_window_add_accel_group(gtk_window(), accel_group_);
  menubar_ = gtk_menu_bar_new();
  for (const auto& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* items = gtk_menu_new();
    for (const auto& item : submenu.items) {
      GtkWidget* entry = nullptr;
      if (item.predefined == PredefinedItem::Separator) {
        entry = gtk_separator_menu_item_new();
      } else {
        const std::string label =
            item.predefined ? predefined_label(*item.predefined, app_.config().product_name) : item.label;
        entry = gtk_menu_item_new_with_label(label.c_str());
        const MenuAction action{&app_, this, item.predefined, item.id};
        g_signal_connect_data(entry, "activate", G_CALLBACK(on_menu_activate),
                              hand_over(std::make_unique<MenuAction>(action)), closure_notify<MenuAction>,
                              static_cast<GConnectFlags>(0));
        if (item.accelerator) {
          if (auto parsed = parse_accelerator(*item.accelerator)) {
            add_shortcut(entry, accel_group_, gtk_accelerator_string(*parsed), true, action);
          }
        } else if (item.predefined) {
          if (auto shortcut = predefined_shortcut(*item.predefined)) {
            add_shortcut(entry, accel_group_, shortcut->accelerator, shortcut->bound, action);
          }
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(items), entry);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(menubar_), top);
  }
  gtk_widget_set_valign(menubar_, GTK_ALIGN_START);
  gtk_widget_set_no_show_all(menubar_, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(box_), menubar_);
  g_signal_connect(menubar_, "deactivate", G_CALLBACK(on_menu_closed), nullptr);
  for (gulong handler : menu_key_handlers_) g_signal_handler_disconnect(window_, handler);
  menu_key_handlers_ = {g_signal_connect(window_, "key-press-event", G_CALLBACK(on_menu_key), menubar_),
                        g_signal_connect(window_, "key-release-event", G_CALLBACK(on_menu_key), menubar_)};
}

Status GtkShellApp::set_menu(const MenuBar& menu) {
  for (const auto& submenu : menu.submenus) {
    for (const auto& item : submenu.items) {
      if (!item.accelerator) continue;
      auto parsed = parse_accelerator(*item.accelerator);
      if (!parsed) return fail(parsed.error());
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(gtk_accelerator_string(*parsed).c_str(), &key, &mods);
      if (key == 0) return fail("the accelerator `" + *item.accelerator + "` names no key GTK knows");
    }
  }
  menu_ = menu;
  for (auto& w : windows_) w->install_menu(*menu_);
  return {};
}

void GtkShellApp::on_menu_event(std::function<void(App&, const std::string&)> handler) {
  menu_handlers_.push_back(std::move(handler));
}

void GtkShellApp::menu_item_chosen(const std::string& item_id) {
  auto handlers = menu_handlers_;
  for (auto& h : handlers) h(*this, item_id);
}

GtkShellWindow* GtkShellApp::active_window() {
  for (auto& w : windows_) {
    if (gtk_window_is_active(w->gtk_window())) return w.get();
  }
  return nullptr;
}

void GtkShellApp::perform(PredefinedItem item, GtkShellWindow& origin) {
  // Menu actions act on the window that is active, which is the one whose menu bar was
  // used unless the window system says otherwise.
  GtkShellWindow* target = active_window();
  if (target == nullptr) target = &origin;
  WebKitWebView* view = target->shell_webview().view();
  switch (item) {
    case PredefinedItem::Separator:
      break;
    case PredefinedItem::About: {
      gtk_show_about_dialog(target->gtk_window(), "program-name", config_.product_name.c_str(), "version",
                            config_.version.c_str(), "comments", config_.description.c_str(), nullptr);
      break;
    }
    case PredefinedItem::Hide:
      for (auto& w : windows_) gtk_window_iconify(w->gtk_window());
      break;
    case PredefinedItem::HideOthers:
      for (auto& w : windows_) {
        if (w.get() != target) gtk_window_iconify(w->gtk_window());
      }
      break;
    case PredefinedItem::ShowAll:
      for (auto& w : windows_) {
        gtk_window_deiconify(w->gtk_window());
        gtk_widget_show(GTK_WIDGET(w->gtk_window()));
      }
      break;
    case PredefinedItem::Quit:
      exit(0);
      break;
    case PredefinedItem::Undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::Cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedItem::ToggleFullScreen: {
      auto fullscreen = target->is_fullscreen();
      if (fullscreen) (void)target->set_fullscreen(!*fullscreen);
      break;
    }
    case PredefinedItem::Minimize:
      (void)target->minimize();
      break;
    case PredefinedItem::Maximize: {
      auto maximized = target->is_maximized();
      if (maximized) (void)(*maximized ? target->unmaximize() : target->maximize());
      break;
    }
    case PredefinedItem::CloseWindow:
      (void)target->close();
      break;
  }
}

}  // namespace corvane::shell::gtk
