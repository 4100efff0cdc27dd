/*
 * Checks what the main window allows when a page navigates, opens a window, asks for a device or
 * posts a message. Table tests call the decision functions directly, while the others run the
 * policies, some of them attached to a fake window, and watch the URLs handed to the system and
 * the captured log. A request bound for the system passes two stages: the policy routes it
 * outward, then UserInitiatedOpener forwards it only if the user caused it.
 */
#include "lib/navigation_policy.h"

#include <gtest/gtest.h>

#include "captured_log.h"
#include "fake_shell.h"
#include "lib/popups.h"
#include "test_urls.h"

namespace corvane {
namespace {

using testing::app;
using testing::kApp;

// URLs go in as raw text, so one that cannot be parsed needs a route too, and it is Cancel. Having
// an app flips two groups: https changes from OpenExternally to Proceed, and the two local schemes
// change from Proceed to Cancel. The http, mailto and about:blank results are the same either way.
TEST(MainNavigation, RoutesByScheme) {
  struct Case {
    std::string url;
    std::string app_url;
    NavigationRoute route;
  };
  using R = NavigationRoute;
  const std::vector<Case> cases = {
      // With an app, any https page stays in the window (sign-in and payment redirects).
      {"https://app.corvane.com/home", kApp, R::Proceed},
      {"https://example.com/", kApp, R::Proceed},
      {"about:blank", kApp, R::Proceed},
      {"about:srcdoc", kApp, R::Proceed},
      {"blob:https://app.corvane.com/1f2e", kApp, R::Proceed},
      {"data:text/plain,x", kApp, R::Proceed},
      {"mailto:help@corvane.com", kApp, R::OpenExternally},
      {"http://app.corvane.com/", kApp, R::Cancel},
      {"tel:+15551234", kApp, R::Cancel},
      {"file:///etc/passwd", kApp, R::Cancel},
      {"corvane://localhost/index.html", kApp, R::Cancel},
      {"corvane-asset://localhost/tmp/a", kApp, R::Cancel},
      {"not a url", kApp, R::Cancel},
      // Without an app, only the inside schemes stay; https goes to the browser.
      {"corvane://localhost/index.html", "", R::Proceed},
      {"corvane-asset://localhost/tmp/a", "", R::Proceed},
      {"about:blank", "", R::Proceed},
      {"https://app.corvane.com/", "", R::OpenExternally},
      {"mailto:help@corvane.com", "", R::OpenExternally},
      {"http://example.com/", "", R::Cancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " with app_url " + (c.app_url.empty() ? "absent" : c.app_url));
    EXPECT_EQ(route_main_navigation(c.url, app(c.app_url)), c.route);
  }
}

TEST(MainNavigation, HandsOnlyCancelledWebAndMailUrlsToTheSystem) {
  std::vector<std::string> opened;
  // The policy answers true to let the engine carry on. False means the window stays where it is,
  // whether the URL was handed to the callback or simply dropped.
  const shell::NavigationPolicy policy = main_navigation_policy(
      app(kApp), [&](const std::string& url, const shell::RequestContext&) { opened.push_back(url); });
  // A request made by the user during page load 1. With the gesture present, the scheme alone
  // decides the results below.
  const shell::RequestContext click{true, 1};
  EXPECT_TRUE(policy("https://example.com/", click));
  EXPECT_FALSE(policy("mailto:help@corvane.com?subject=Hi%20there", click));
  EXPECT_FALSE(policy("http://example.com/", click));
  EXPECT_FALSE(policy("tel:+15551234", click));
  // The mail address arrives with its query and its %20 untouched. The https page is not in the
  // list because it loaded in the window.
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:help@corvane.com?subject=Hi%20there"});
}

// What reaches the system from a sequence of requests, and what is logged on the way.
TEST(UserInitiatedOpening, OnlyTheUsersRequestsLeaveAndDroppedOnesAreLoggedOncePerPageLoad) {
  struct Step {
    std::string url;
    shell::RequestContext context;
    std::optional<std::string> log;  // the line this step writes, if any
  };
  const std::string reason = " outside the shell: no click or key press of the user asked for it";
  // Traced by page load: in load 1 the second step logs, and the next two drops are silent. The
  // user's mailto in the same load still opens, so an earlier drop blocks nothing. Loads 2 and 3
  // each log their first drop again. The lines name only the origin, or only the scheme for
  // mailto, so the secret=1 query and the attach path stay out of the log, while port 8443 is
  // kept.
  const std::vector<Step> steps = {
      {"https://example.com/a", {true, 1}, std::nullopt},
      {"https://foreign.example.com/auto?secret=1",
       {false, 1},
       "opener: refused to open https://foreign.example.com" + reason},
      {"mailto:x@example.com?attach=/etc/passwd", {false, 1}, std::nullopt},  // same page load
      {"https://example.com:8443/b", {false, 1}, std::nullopt},
      {"mailto:help@corvane.com", {true, 1}, std::nullopt},
      {"mailto:x@example.com?attach=/etc/passwd", {false, 2}, "opener: refused to open mailto:" + reason},
      {"https://example.com:8443/b", {false, 3}, "opener: refused to open https://example.com:8443" + reason},
  };
  std::vector<std::string> opened;
  CapturedLog log;
  UserInitiatedOpener way_out([&](const std::string& url) { opened.push_back(url); });
  for (const auto& step : steps) {
    SCOPED_TRACE(step.url);
    const size_t before = log.lines().size();
    way_out.request(step.url, step.context);
    if (step.log) {
      // A fatal check, because back() on an empty list would be undefined behaviour.
      ASSERT_EQ(log.lines().size(), before + 1);
      EXPECT_EQ(log.lines().back(), *step.log);
    } else {
      EXPECT_EQ(log.lines().size(), before);
    }
  }
  // Just the two steps with a gesture arrive, in order and with their full URLs.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "mailto:help@corvane.com"}));
}

// The main window's policies hand the engine's account of the request on, from either path.
TEST(UserInitiatedOpening, NavigationsAndWindowOpensCarryTheGesture) {
  fake::FakeApp fake_app({}, build_app_config());
  std::vector<std::string> opened;
  CapturedLog log;
  // Shared ownership matters here: both policies keep a copy of the callback, and the copies must
  // reach one opener. With an opener for each policy, the two drops below would write two log
  // lines instead of one.
  auto way_out = std::make_shared<UserInitiatedOpener>([&](const std::string& url) { opened.push_back(url); });
  const OpenExternally open = [way_out](const std::string& url, const shell::RequestContext& context) {
    way_out->request(url, context);
  };
  shell::WindowSpec window_spec;
  window_spec.settings.label = "main";
  window_spec.navigation_policy = main_navigation_policy(app(kApp), open);
  window_spec.new_window_policy = main_new_window_policy(fake_app, app(kApp), open);
  auto* window = static_cast<fake::FakeWindow*>(*fake_app.create_window(window_spec));
  fake::FakeWebview& page = window->fake_webview();
  // Commits a page first, so the requests that follow belong to a page load.
  page.commit("https://app.corvane.com/");

  // The second argument is the gesture. This mailto is routed outward but then dropped by the
  // opener, and the navigation is refused in either case.
  EXPECT_FALSE(page.start_navigation("mailto:a@example.com", false));
  shell::NewWindowFeatures by_script;
  EXPECT_EQ(page.request_new_window("https://foreign.example.com/auto", by_script).created, nullptr);
  EXPECT_TRUE(opened.empty());
  // One line for two drops, a navigation and a window request, because both happened in the same
  // page load.
  EXPECT_EQ(log.lines().size(), 1u);

  EXPECT_FALSE(page.start_navigation("mailto:b@example.com", true));
  shell::NewWindowFeatures by_click;
  // The window path carries the gesture in its features, where the default is no gesture, as
  // by_script shows.
  by_click.context.user_gesture = true;
  EXPECT_EQ(page.request_new_window("https://example.com/landing", by_click).created, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:b@example.com", "https://example.com/landing"}));

  page.commit("https://app.corvane.com/next");
  EXPECT_EQ(page.request_new_window("https://foreign.example.com/auto", by_script).created, nullptr);
  EXPECT_EQ(log.lines().size(), 2u) << "a new page load logs its first dropped request again";
}

TEST(MainPermission, GrantsMediaAndNotificationsOnlyToAppPages) {
  struct Case {
    std::optional<std::string> page;  // nullopt: the webview has committed nothing
    std::string app_url;
    shell::PermissionKind kind;
    shell::PermissionDecision decision;
  };
  using K = shell::PermissionKind;
  using D = shell::PermissionDecision;
  // The kind of request matters only on an app page: camera, microphone and notifications are
  // granted, the other kinds ask. On a page outside the app even Other is denied rather than
  // asked, and that includes internal hosts such as corvane.com and the sign-in and payment hosts.
  const std::vector<Case> cases = {
      {std::nullopt, kApp, K::Camera, D::Deny},  // first: before anything is committed
      {"https://app.corvane.com/meet", kApp, K::Camera, D::Grant},
      {"https://app.corvane.com:8443/meet", kApp, K::Microphone, D::Grant},
      {"https://app.corvane.com/meet", kApp, K::DisplayCapture, D::Ask},
      {"https://app.corvane.com/meet", kApp, K::Other, D::Ask},
      {"https://app.corvane.com/inbox", kApp, K::Notifications, D::Grant},
      {"https://corvane.com/", kApp, K::Notifications, D::Deny},
      {"https://example.com/", kApp, K::Notifications, D::Deny},
      {"https://corvane.com/", kApp, K::Camera, D::Deny},
      {"https://checkout.stripe.com/", kApp, K::Camera, D::Deny},
      {"https://abc.supabase.co/", kApp, K::Microphone, D::Deny},
      {"https://accounts.google.com/", kApp, K::Camera, D::Deny},
      {"https://accounts.google.com/", kApp, K::Other, D::Deny},
      {"http://app.corvane.com/", kApp, K::Camera, D::Deny},
      {"https://app.corvane.com/", "", K::Camera, D::Deny},
  };
  // One window serves the whole table and keeps its last committed page. A case without a page
  // placed further down would therefore be judged by the page of the case before it.
  fake::FakeApp fake_app({}, build_app_config());
  shell::WindowSpec window_spec;
  window_spec.settings.label = "main";
  auto* window = static_cast<fake::FakeWindow*>(*fake_app.create_window(window_spec));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.value_or("(nothing committed)") + " kind " +
                 std::to_string(static_cast<int>(c.kind)));
    fake::FakeWebview& webview = window->fake_webview();
    if (c.page) webview.commit(*c.page);
    const shell::PermissionPolicy policy = main_permission_policy(app(c.app_url));
    EXPECT_EQ(policy(webview, c.kind), c.decision);
  }
  // A current URL that cannot be read is denied.
  window->failures().fail_next("url", "gone");
  EXPECT_EQ(decide_permission(window->fake_webview(), K::Camera, app(kApp)), D::Deny);
}

TEST(PageChannels, AcceptOnlyTheTopFrameOfAnAppPage) {
  struct Case {
    bool main_frame;
    std::string frame_url;
    std::string app_url;
    bool accepted;
  };
  // Both conditions must hold: the top frame, and a URL that is an app page. The www host is
  // internal but not an app page, so it is rejected, and so is an empty or unreadable frame URL.
  const std::vector<Case> cases = {
      {true, "https://app.corvane.com/inbox", kApp, true},
      {true, "https://app.corvane.com:8443/", kApp, true},    // an origin, as macOS reports it
      {false, "https://app.corvane.com/inbox", kApp, false},  // a frame of the app's own
      {true, "https://www.corvane.com/", kApp, false},
      {true, "https://example.com/", kApp, false},
      {true, "http://app.corvane.com/", kApp, false},
      {true, "", kApp, false},
      {true, "not a url", kApp, false},
      {true, "https://app.corvane.com/", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame_url + (c.main_frame ? " (top frame)" : " (subframe)"));
    // The message body is the same in each case, so the result depends only on the frame and the
    // app.
    EXPECT_EQ(accepts_page_message(shell::PageMessage{"3", c.main_frame, c.frame_url}, app(c.app_url)),
              c.accepted);
  }
}

}  // namespace
}  // namespace corvane
