/*
 * Follows a sign-in popup from the request for a new window to its closing. Two tables test the
 * routing functions alone. The fixture then attaches main_new_window_policy to a fake main window
 * and plays the engine's part: it requests windows, navigates inside the popup and runs the app's
 * task queue. A popup's closing is queued rather than done at once, so a test sees its effect only
 * after run_pending_tasks.
 */
#include "lib/popups.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "lib/page_scripts.h"
#include "lib/user_agent.h"
#include "test_urls.h"

namespace corvane {
namespace {

using testing::app;
using testing::kApp;

TEST(NewWindowRoute, DecidesPopupMainWindowSystemOrNothing) {
  struct Case {
    std::string url;
    std::string app_url;
    NewWindowRoute route;
  };
  using R = NewWindowRoute;
  // Sign-in hosts are matched before the internal ones: accounts.google.com is internal too, yet
  // it gets a popup instead of loading in the main window. They and about:blank get one even
  // without an app. The blank page must match exactly, so a query or fragment on it is refused.
  const std::vector<Case> cases = {
      {"about:blank", kApp, R::SignInPopup},
      {"", kApp, R::SignInPopup},  // window.open() without a URL
      {"about:blank", "", R::SignInPopup},
      {"about:blank#x", kApp, R::Refuse},
      {"about:blank?x", kApp, R::Refuse},
      {"about:srcdoc", kApp, R::Refuse},
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", kApp, R::SignInPopup},
      {"https://appleid.apple.com/auth/authorize", "", R::SignInPopup},
      {"http://accounts.google.com/", kApp, R::Refuse},
      {"https://app.corvane.com/billing", kApp, R::LoadInMain},
      {"https://app.corvane.com:8443/", kApp, R::LoadInMain},
      {"https://www.corvane.com/", kApp, R::LoadInMain},
      {"https://checkout.stripe.com/c/pay", kApp, R::LoadInMain},
      {"https://shop.whop.com/", kApp, R::LoadInMain},
      {"https://abc.supabase.co/", kApp, R::LoadInMain},
      {"https://www.google.com/", kApp, R::OpenExternally},
      {"https://example.com/a?b#c", kApp, R::OpenExternally},
      {"https://app.corvane.com/", "", R::OpenExternally},
      {"mailto:help@corvane.com", kApp, R::OpenExternally},
      {"http://example.com/", kApp, R::Refuse},
      {"tel:+15551234", kApp, R::Refuse},
      {"blob:https://app.corvane.com/1f2e", kApp, R::Refuse},
      {"data:text/html,<p>x", kApp, R::Refuse},
      {"corvane://localhost/index.html", kApp, R::Refuse},
      {"::not a url", kApp, R::Refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.url + "' with app_url " + (c.app_url.empty() ? "absent" : c.app_url));
    EXPECT_EQ(route_new_window(c.url, app(c.app_url)), c.route);
  }
}

TEST(PopupNavigationRoute, KeepsThePopupOnSignInPages) {
  struct Case {
    std::string url;
    PopupNavigation::Kind kind;
    std::optional<std::string> main_target;
  };
  using K = PopupNavigation::Kind;
  const std::vector<Case> cases = {
      {"https://close-popup.corvane.invalid/", K::Close, std::nullopt},
      {"http://close-popup.corvane.invalid:81/any?x", K::Close, std::nullopt},
      {"https://app.corvane.com/auth/callback?code=1", K::Close,
       "https://app.corvane.com/auth/callback?code=1"},
      {"https://app.corvane.com:8443/done", K::Close, "https://app.corvane.com:8443/done"},
      {"about:blank", K::Proceed, std::nullopt},
      {"about:blank#x", K::Cancel, std::nullopt},
      {"https://accounts.google.com/signin", K::Proceed, std::nullopt},
      {"https://appleid.apple.com/auth", K::Proceed, std::nullopt},
      {"https://www.google.com/recaptcha", K::Proceed, std::nullopt},
      {"https://ssl.gstatic.com/x.js", K::Proceed, std::nullopt},
      {"https://abc.supabase.co/auth/v1/callback", K::Proceed, std::nullopt},
      {"https://supabase.co/", K::Cancel, std::nullopt},
      {"https://corvane.com/", K::Cancel, std::nullopt},
      {"https://whop.com/", K::Cancel, std::nullopt},
      {"https://checkout.stripe.com/", K::Cancel, std::nullopt},
      {"https://example.com/", K::Cancel, std::nullopt},
      {"http://app.corvane.com/", K::Cancel, std::nullopt},
      {"http://accounts.google.com/", K::Cancel, std::nullopt},
      {"mailto:help@corvane.com", K::Cancel, std::nullopt},
      {"data:text/html,x", K::Cancel, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const PopupNavigation route = route_popup_navigation(c.url, app(kApp));
    EXPECT_EQ(route.kind, c.kind);
    EXPECT_EQ(route.main_target, c.main_target);
  }
  // Without an app, no page closes the popup but the sentinel.
  EXPECT_EQ(route_popup_navigation("https://app.corvane.com/", std::nullopt).kind, K::Cancel);
}

// The main window of a fake shell with the new-window policy attached, on an app page.
class PopupGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::WindowSpec window_spec;
    window_spec.settings.label = "main";
    window_spec.settings.url = "https://app.corvane.com/";
    // Collects what would go to the system in opened_ and ignores the gesture, so these tests see
    // the routing without the opener's filter.
    window_spec.new_window_policy = main_new_window_policy(
        app_, app(kApp),
        [this](const std::string& url, const shell::RequestContext&) { opened_.push_back(url); });
    main_ = static_cast<fake::FakeWindow*>(*app_.create_window(window_spec));
  }

  // Opens a sign-in popup and returns it, with the number in its label.
  std::pair<fake::FakeWindow*, unsigned long> open_popup(shell::NewWindowFeatures features = {}) {
    const shell::NewWindowResponse response =
        main_->fake_webview().request_new_window("https://accounts.google.com/signin", std::move(features));
    // A refused popup gives a null window and the number 0, so callers check the pointer before
    // they use the number.
    if (response.created == nullptr) return {nullptr, 0};
    const std::string& label = response.created->label();
    // A non-fatal check, since the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(label.starts_with("signin-")) << label;
    // The prefix signin- is 7 characters long, so signin-12 gives 12.
    return {static_cast<fake::FakeWindow*>(response.created), std::stoul(label.substr(7))};
  }

  fake::FakeApp app_{{}, build_app_config()};
  fake::FakeWindow* main_ = nullptr;
  std::vector<std::string> opened_;
};

TEST_F(PopupGlue, BuildsTheSignInPopupOnTheRequest) {
  shell::NewWindowFeatures features;
  // The size is asked for only to show that it is ignored: the popup below is 520 by 680. The
  // position is honoured.
  features.size = shell::LogicalSize{300, 200};
  features.position = shell::LogicalPosition{50, 60};
  features.engine = std::make_shared<fake::FakeEngineRequest>("main");
  auto [popup, number] = open_popup(features);
  ASSERT_NE(popup, nullptr);

  const shell::WindowSpec& window_spec = popup->window_spec();
  EXPECT_EQ(window_spec.settings.title, "Sign in");
  EXPECT_EQ(window_spec.settings.width, 520);
  EXPECT_EQ(window_spec.settings.height, 680);
  EXPECT_EQ(window_spec.settings.x, 50);
  EXPECT_EQ(window_spec.settings.y, 60);
  // The spec starts on a blank page because the requested address is loaded by the engine, not
  // through the settings.
  EXPECT_EQ(window_spec.settings.url, "about:blank");
  // Compares pointers: the very request object the engine supplied has to reach the new window.
  EXPECT_EQ(window_spec.engine_request, features.engine);
  EXPECT_EQ(window_spec.user_agent, std::string(SAFARI_USER_AGENT));
  ASSERT_EQ(window_spec.init_scripts.size(), 1u);
  EXPECT_EQ(window_spec.init_scripts[0].source, POPUP_SCRIPT);
  EXPECT_TRUE(window_spec.init_scripts[0].main_frame_only);
  // The engine loaded the requested page through the popup's own navigation policy.
  EXPECT_EQ(popup->fake_webview().url(), "https://accounts.google.com/signin");
  // The popup opens no windows of its own and gets no device.
  EXPECT_EQ(popup->fake_webview().request_new_window("https://accounts.google.com/x").created, nullptr);
  // The main window's policy would answer about:blank with a popup, so this shows that the popup
  // has a stricter policy of its own.
  EXPECT_EQ(popup->fake_webview().request_new_window("about:blank").created, nullptr);
  EXPECT_EQ(popup->fake_webview().request_permission(shell::PermissionKind::Camera),
            shell::PermissionDecision::Deny);

  // Without a requested position the system places it.
  auto [second, second_number] = open_popup();
  ASSERT_NE(second, nullptr);
  // Compared with the first popup's number rather than a fixed one, so popups opened by other
  // tests do not matter.
  EXPECT_EQ(second_number, number + 1);
  EXPECT_FALSE(second->window_spec().settings.x || second->window_spec().settings.y);
}

TEST_F(PopupGlue, AFailedBuildUsesUpItsNumberAndRefuses) {
  auto [first, number] = open_popup();
  ASSERT_NE(first, nullptr);
  // Fails just the next creation, so the popup after it is built normally.
  app_.failures().fail_next("create_window", "no display");
  EXPECT_EQ(open_popup().first, nullptr);
  // If the first popup had number 5, the failed one used up 6 and this one gets 7. A label is
  // therefore not reused after a failure.
  EXPECT_EQ(open_popup().second, number + 2);
}

TEST_F(PopupGlue, InternalPagesLoadInTheMainWindowAndOthersGoOutside) {
  // Taken after SetUp, so the main window is already counted and any growth would be a popup.
  const size_t windows = app_.created_labels().size();
  fake::FakeWebview& page = main_->fake_webview();
  EXPECT_EQ(page.request_new_window("https://app.corvane.com/billing").created, nullptr);
  EXPECT_EQ(page.request_new_window("https://example.com/").created, nullptr);
  EXPECT_EQ(page.request_new_window("mailto:help@corvane.com").created, nullptr);
  EXPECT_EQ(page.request_new_window("data:text/html,x").created, nullptr);
  EXPECT_EQ(page.request_new_window("http://example.com/").created, nullptr);

  EXPECT_EQ(app_.created_labels().size(), windows);
  // Holds only the load the policy asked for. The start page from SetUp is not in it, nor are the
  // four other requests.
  EXPECT_EQ(page.navigations(), std::vector<std::string>{"https://app.corvane.com/billing"});
  EXPECT_EQ(page.url(), "https://app.corvane.com/billing");
  // The data and http requests leave no trace: no window, no load and nothing handed to the
  // system.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/", "mailto:help@corvane.com"}));
}

TEST_F(PopupGlue, ClosingIsQueuedAndTheAppPageContinuesInTheMainWindow) {
  auto [popup, number] = open_popup();
  ASSERT_NE(popup, nullptr);
  // Copied while the popup still exists, because looking it up by label afterwards is how the test
  // sees that it is gone.
  const std::string label = popup->label();

  // Refused in the popup because the page is meant to continue in the main window, with its code
  // parameter intact.
  EXPECT_FALSE(popup->fake_webview().start_navigation("https://app.corvane.com/auth/done?code=7"));
  // Nothing happens inside the engine's callback.
  EXPECT_EQ(app_.window(label), popup);
  EXPECT_TRUE(main_->fake_webview().navigations().empty());
  // A single task is queued, and running the queue both closes the popup and loads the target.
  EXPECT_EQ(app_.pending_tasks(), 1u);

  app_.run_pending_tasks();
  EXPECT_EQ(app_.window(label), nullptr);
  EXPECT_EQ(main_->fake_webview().navigations(),
            std::vector<std::string>{"https://app.corvane.com/auth/done?code=7"});
}

TEST_F(PopupGlue, WindowCloseClosesOnlyThePopup) {
  auto [popup, number] = open_popup();
  ASSERT_NE(popup, nullptr);
  const std::string label = popup->label();
  // What POPUP_SCRIPT turns window.close() into; a payment redirect before it is just cancelled.
  EXPECT_FALSE(popup->fake_webview().start_navigation("https://whop.com/checkout"));
  // An empty queue shows that the cancelled payment page did not start a close, so the popup is
  // still open for the next step.
  EXPECT_EQ(app_.pending_tasks(), 0u);
  EXPECT_FALSE(popup->fake_webview().start_navigation(std::string(POPUP_CLOSE_URL)));
  app_.run_pending_tasks();
  EXPECT_EQ(app_.window(label), nullptr);
  EXPECT_NE(app_.window("main"), nullptr);
  // The sentinel has no target, so the main window stays on its page.
  EXPECT_TRUE(main_->fake_webview().navigations().empty());
  EXPECT_TRUE(opened_.empty());
}

TEST(ClosePopup, ToleratesMissingWindows) {
  fake::FakeApp fake_app({}, build_app_config());
  // Neither the popup nor a main window exists yet, and the call still has to return normally.
  close_popup(fake_app, "signin-9", std::string("https://app.corvane.com/"));
  shell::WindowSpec window_spec;
  window_spec.settings.label = "main";
  auto* main = static_cast<fake::FakeWindow*>(*fake_app.create_window(window_spec));
  // The popup is absent but the main window is there, so the target must still load. No queue is
  // run before the check: close_popup acts at once, and the queueing seen above happens before it
  // is called.
  close_popup(fake_app, "signin-9", std::string("https://app.corvane.com/x"));
  EXPECT_EQ(main->fake_webview().navigations(), std::vector<std::string>{"https://app.corvane.com/x"});
}

}  // namespace
}  // namespace corvane
