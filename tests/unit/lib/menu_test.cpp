#include <gtest/gtest.h>

#include "fake_main_window.h"
#include "fake_shell.h"
#include "lib/app_menu.h"
#include "lib/lifecycle.h"

namespace corvane {
namespace {

using shell::PredefinedItem;

// One line per item: a predefined item's number, or "id:label:accelerator".
std::vector<std::string> layout(const shell::Submenu& submenu) {
  std::vector<std::string> out;
  for (const auto& item : submenu.items) {
    if (item.predefined) {
      out.push_back(std::to_string(static_cast<int>(*item.predefined)));
    } else {
      out.push_back(item.id + ":" + item.label + ":" + item.accelerator.value_or(""));
    }
  }
  return out;
}

std::string n(PredefinedItem item) { return std::to_string(static_cast<int>(item)); }

TEST(AppMenu, FourSubmenusWithHomeAndReloadOnlyWithAStartPage) {
  const std::string sep = n(PredefinedItem::Separator);
  for (bool start_page : {true, false}) {
    shell::MenuBar bar = build_app_menu("Corvane", start_page);
    ASSERT_EQ(bar.submenus.size(), 4u);
    EXPECT_EQ(bar.submenus[0].title, "Corvane");
    EXPECT_EQ(layout(bar.submenus[0]),
              (std::vector<std::string>{n(PredefinedItem::About), sep, n(PredefinedItem::Hide),
                                        n(PredefinedItem::HideOthers), n(PredefinedItem::ShowAll), sep,
                                        n(PredefinedItem::Quit)}));
    EXPECT_EQ(bar.submenus[1].title, "Edit");
    EXPECT_EQ(layout(bar.submenus[1]),
              (std::vector<std::string>{n(PredefinedItem::Undo), n(PredefinedItem::Redo), sep,
                                        n(PredefinedItem::Cut), n(PredefinedItem::Copy),
                                        n(PredefinedItem::Paste), n(PredefinedItem::SelectAll)}));
    EXPECT_EQ(bar.submenus[2].title, "View");
    std::vector<std::string> view{n(PredefinedItem::ToggleFullScreen)};
    if (start_page) {
      view = {"home:Home:CmdOrCtrl+Shift+H", "reload:Reload:CmdOrCtrl+R", sep,
              n(PredefinedItem::ToggleFullScreen)};
    }
    EXPECT_EQ(layout(bar.submenus[2]), view);
    EXPECT_EQ(bar.submenus[3].title, "Window");
    EXPECT_EQ(layout(bar.submenus[3]),
              (std::vector<std::string>{n(PredefinedItem::Minimize), n(PredefinedItem::Maximize), sep,
                                        n(PredefinedItem::CloseWindow)}));
  }
}

using Shell = testing::FakeMainWindow;

TEST(AppMenu, HomeAndReloadActOnTheMainWindowEvenWithAPopupInFront) {
  Shell s("https://app.corvane.com/");
  EXPECT_EQ(s.app().menu_installs(), 1);
  auto& main = s.app().fake_window("main")->fake_webview();
  main.commit("https://app.corvane.com/projects/7?tab=files");
  shell::WindowSpec popup;
  popup.settings.label = "signin-0";
  popup.settings.url = "https://accounts.google.com/";
  auto* p = s.app().fake_window((*s.app().create_window(popup))->label());
  ASSERT_TRUE(p->set_focus());

  s.app().choose_menu_item("reload");
  EXPECT_EQ(main.evals(), std::vector<std::string>{"window.location.reload()"});
  s.app().choose_menu_item("home");
  EXPECT_EQ(main.navigations(), std::vector<std::string>{"https://app.corvane.com/"});
  s.app().choose_menu_item("something-else");
  EXPECT_TRUE(p->fake_webview().evals().empty());
  EXPECT_TRUE(p->fake_webview().navigations().empty());
  EXPECT_EQ(main.evals().size(), 1u);
  EXPECT_EQ(main.navigations().size(), 1u);

  // Failures to act are ignored.
  s.app().failures().fail_next("eval", "gone");
  s.app().choose_menu_item("reload");
}

TEST(AppMenu, NothingHappensOnceTheMainWindowIsClosed) {
  Shell s("https://app.corvane.com/");
  ASSERT_TRUE(s.app().window("main")->close());
  s.app().choose_menu_item("reload");
  s.app().choose_menu_item("home");
  auto& closed = s.app().closed_windows().front()->fake_webview();
  EXPECT_TRUE(closed.evals().empty());
  EXPECT_TRUE(closed.navigations().empty());
}

TEST(AppMenu, WithoutAStartPageNoListenerActs) {
  Shell s("corvane://localhost/index.html");
  ASSERT_TRUE(s.app().menu());
  EXPECT_EQ(s.app().menu()->submenus[2].items.size(), 1u);
  s.app().choose_menu_item("reload");
  s.app().choose_menu_item("home");
  auto& main = s.app().fake_window("main")->fake_webview();
  EXPECT_TRUE(main.evals().empty());
  EXPECT_TRUE(main.navigations().empty());
}

}  // namespace
}  // namespace corvane
