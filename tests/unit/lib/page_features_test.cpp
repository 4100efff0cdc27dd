// What the main window's app pages get besides the bridge: the unread badge and, where the
// engine has none, window.Notification, each over its page channel.

#include <gtest/gtest.h>

#include "fake_main_window.h"
#include "lib/page_notifications.h"
#include "lib/page_scripts.h"
#include "lib/unread_badge.h"

namespace corvane {
namespace {

using shell::AppBadge;
using testing::FakeMainWindow;

constexpr const char* kAppPage = "https://app.corvane.com/inbox";

TEST(UnreadBadge, ReadsWholeNumbersAndNullOnly) {
  struct Case {
    std::string body;
    std::optional<AppBadge> badge;
  };
  const std::vector<Case> cases = {
      {"3", AppBadge{AppBadge::Kind::Count, 3}},
      {"9007199254740991", AppBadge{AppBadge::Kind::Count, 9007199254740991u}},
      {"0", AppBadge{}},
      {"null", AppBadge{AppBadge::Kind::Dot, 0}},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"\"3\"", std::nullopt},
      {"{\"count\":3}", std::nullopt},
      {"", std::nullopt},
      {"3 4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read_badge_message(c.body), c.badge);
  }
}

TEST(UnreadBadge, FollowsTheAppPagesAndGoesWhenTheWindowLeavesOrTheShellQuits) {
  FakeMainWindow shell(kAppPage);
  fake::FakeWebview& main = shell.main();
  const std::string channel(BADGE_CHANNEL);
  main.post_page_message(channel, "3", true, kAppPage);
  main.post_page_message(channel, "3", true, kAppPage);   // unchanged: nothing new to show
  main.post_page_message(channel, "7", false, kAppPage);  // a frame of the page
  main.post_page_message(channel, "7", true, "https://example.com/");
  main.post_page_message(channel, "7", true, "https://www.corvane.com/");
  main.post_page_message(channel, "null", true, kAppPage);
  EXPECT_EQ(shell.app().badges(),
            (std::vector<AppBadge>{{AppBadge::Kind::Count, 3}, {AppBadge::Kind::Dot, 0}}));

  // A related app host keeps it; a foreign page takes it away, once.
  main.start_navigation("https://www.corvane.com/pricing");
  EXPECT_EQ(shell.app().badges().size(), 2u);
  main.start_navigation("https://example.com/");
  main.start_navigation("https://example.org/");
  ASSERT_EQ(shell.app().badges().size(), 3u);
  EXPECT_EQ(shell.app().badges().back(), AppBadge{});

  main.start_navigation(kAppPage);
  main.post_page_message(channel, "2", true, kAppPage);
  clear_unread_badge(shell.app());
  clear_unread_badge(shell.app());
  EXPECT_EQ(shell.app().badges(),
            (std::vector<AppBadge>{
                {AppBadge::Kind::Count, 3}, {AppBadge::Kind::Dot, 0}, {}, {AppBadge::Kind::Count, 2}, {}}));
}

TEST(PageNotifications, AnswerPermissionShowAndCloseForAppPagesOnly) {
  FakeMainWindow shell(kAppPage);
  fake::FakeWebview& main = shell.main();
  const std::string channel(NOTIFICATION_CHANNEL);
  shell.app().set_notification_permission(shell::NotificationPermission::Granted);

  // Foreign frames and pages get nothing: no question to the system, no notification.
  main.post_page_message(channel, R"({"op":"request"})", false, kAppPage);
  main.post_page_message(channel, R"({"op":"show","id":"a","title":"t"})", true, "https://example.com/");
  EXPECT_TRUE(shell.app().permission_asks().empty());
  EXPECT_TRUE(shell.app().notifications().empty());

  main.post_page_message(channel, R"({"op":"state"})", true, kAppPage);
  main.post_page_message(channel, R"({"op":"request"})", true, kAppPage);
  EXPECT_EQ(shell.app().permission_asks(), (std::vector<bool>{false, true}));
  ASSERT_EQ(main.evals().size(), 2u);
  EXPECT_NE(main.evals().back().find(R"(["__corvaneNotifications"].permission("granted"))"),
            std::string::npos)
      << main.evals().back();

  main.post_page_message(channel,
                         R"({"op":"show","id":"tag-invoice","title":"Invoice paid","body":"<b>42</b>"})",
                         true, kAppPage);
  ASSERT_EQ(shell.app().notifications().size(), 1u);
  const shell::Notification& shown = shell.app().notifications()[0];
  EXPECT_EQ(shown.title, "Invoice paid");
  EXPECT_EQ(shown.body, "<b>42</b>");
  EXPECT_EQ(shown.id, page_notification_id("main", "tag-invoice"));

  // A click focuses the window and hands the page's own id back as JSON.
  ASSERT_TRUE(shown.on_click);
  shown.on_click();
  const std::vector<std::string>& calls = shell.app().fake_window("main")->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set_focus"), calls.end());
  EXPECT_NE(main.evals().back().find(R"(.click("tag-invoice"))"), std::string::npos) << main.evals().back();

  main.post_page_message(channel, R"({"op":"close","id":"tag-invoice"})", true, kAppPage);
  EXPECT_EQ(shell.app().withdrawn_notifications(),
            std::vector<std::string>{page_notification_id("main", "tag-invoice")});
}

}  // namespace
}  // namespace corvane
