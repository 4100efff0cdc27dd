#include <gtest/gtest.h>

#include "fake_main_window.h"
#include "lib/page_recovery/failures.h"

namespace corvane::page_recovery {
namespace {

using shell::LoadFailureReason;
using std::chrono::milliseconds;

constexpr const char* kApp = "https://app.corvane.com/";
constexpr const char* kReport = "https://app.corvane.com/reports/7?tab=files";

std::string current(fake::FakeWebview& webview) { return webview.url().value_or(""); }

std::string unreachable_status(const std::string& url, LoadFailureReason reason) {
  return status_page_url(unreachable_page("Corvane", {url, reason, 0, ""}));
}

TEST(PageRecovery, AnUnreachableAppShowsTheStatusPageAndRetriesTheKeptAddressWithGrowingDelays) {
  testing::FakeMainWindow s(kApp);
  auto& main = s.main();
  main.fail_loads(kApp, LoadFailureReason::ConnectionRefused);
  ASSERT_TRUE(main.start_navigation(kReport));
  s.app().run_pending_tasks();
  EXPECT_EQ(current(main), unreachable_status(kReport, LoadFailureReason::ConnectionRefused));

  // Each failed retry waits longer; the page the user was going to is the one retried.
  for (long expected : {2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
    ASSERT_EQ(s.app().delayed_task_delays(), std::vector<milliseconds>{milliseconds(expected)});
    s.app().run_delayed_tasks();
    s.app().run_pending_tasks();
    EXPECT_EQ(main.navigations().back(), kReport);
    EXPECT_TRUE(is_status_page_url(current(main)));
  }

  // The server is back: the next retry shows the page, and nothing is retried after it.
  main.fail_loads("", std::nullopt);
  s.app().run_delayed_tasks();
  EXPECT_EQ(current(main), kReport);
  EXPECT_TRUE(s.app().delayed_task_delays().empty());

  // A later outage starts again from the shortest delay.
  main.fail_loads(kApp, LoadFailureReason::Offline);
  main.start_navigation(kApp);
  s.app().run_pending_tasks();
  EXPECT_EQ(current(main), unreachable_status(kApp, LoadFailureReason::Offline));
  EXPECT_EQ(s.app().delayed_task_delays(), std::vector<milliseconds>{milliseconds(2000)});
}

TEST(PageRecovery, TheNetworkComingBackRetriesAtOnce) {
  testing::FakeMainWindow s(kApp);
  auto& main = s.main();
  main.fail_loads(kApp, LoadFailureReason::Offline);
  main.start_navigation(kReport);
  s.app().run_pending_tasks();
  const size_t before = main.navigations().size();

  s.app().report_network(false);
  EXPECT_EQ(main.navigations().size(), before);
  main.fail_loads("", std::nullopt);
  s.app().report_network(true);
  EXPECT_EQ(current(main), kReport);

  // Once the page is back, the network changing loads nothing, and the old timer is void.
  s.app().report_network(true);
  s.app().run_delayed_tasks();
  s.app().run_pending_tasks();
  EXPECT_EQ(main.navigations().size(), before + 1);
}

TEST(PageRecovery, TheStatusPageAndItsButtonAreTheShellsAlone) {
  testing::FakeMainWindow s(kApp);
  auto& main = s.main();
  main.start_navigation(kApp);
  // A page cannot bring up a status page, nor press its button.
  EXPECT_FALSE(main.start_navigation(unreachable_status(kApp, LoadFailureReason::Tls)));
  EXPECT_FALSE(main.start_navigation(status_action_url()));
  s.app().run_pending_tasks();
  EXPECT_EQ(current(main), kApp);
  EXPECT_TRUE(main.navigations().empty());

  main.fail_loads(kApp, LoadFailureReason::ConnectionRefused);
  main.start_navigation(kReport);
  s.app().run_pending_tasks();
  const std::string shown = current(main);
  ASSERT_TRUE(is_status_page_url(shown));
  // Another status page than the one the shell chose stays out.
  EXPECT_FALSE(main.start_navigation(status_page_url({"Sign in again", "at example.org", "Go"})));

  // The button loads only the address the shell kept.
  main.fail_loads("", std::nullopt);
  EXPECT_FALSE(main.start_navigation(status_action_url()));
  s.app().run_pending_tasks();
  EXPECT_EQ(current(main), kReport);
  // Once the app is back, the old status page is refused too.
  EXPECT_FALSE(main.start_navigation(shown));
}

TEST(PageRecovery, FailuresOutsideTheAppAreLeftToTheEngine) {
  testing::FakeMainWindow s(kApp);
  auto& main = s.main();
  main.start_navigation(kApp);
  for (const shell::LoadFailure& failure :
       {shell::LoadFailure{"https://accounts.google.com/signin", LoadFailureReason::ConnectionRefused, 0, ""},
        shell::LoadFailure{"https://app.corvane.com/reports", LoadFailureReason::ServerError, 503, ""},
        shell::LoadFailure{kReport, LoadFailureReason::Cancelled, 0, ""}}) {
    EXPECT_FALSE(main.fail_load(failure)) << failure.url;
  }
  s.app().run_pending_tasks();
  EXPECT_EQ(current(main), kApp);
  EXPECT_TRUE(s.app().delayed_task_delays().empty());
}

TEST(PageRecovery, ReloadLoadsTheAddressOfAFailedLoadUntilAnotherPageCommits) {
  testing::FakeMainWindow s(kApp);
  auto& main = s.main();
  main.start_navigation(kApp);

  // The engine shows its own error page for a foreign address; Reload tries that address.
  const std::string foreign = "https://checkout.stripe.com/pay/1";
  EXPECT_FALSE(main.fail_load({foreign, LoadFailureReason::ConnectionFailed, 0, ""}));
  main.start_navigation(foreign);  // the engine's error page commits the failed address
  s.app().choose_menu_item("reload");
  EXPECT_EQ(main.navigations(), std::vector<std::string>{foreign});
  EXPECT_TRUE(main.evals().empty());

  // The address loads: from now on the page reloads itself.
  s.app().choose_menu_item("reload");
  EXPECT_EQ(main.evals(), std::vector<std::string>{"window.location.reload()"});

  // The app cannot be reached: Reload on the status page retries the kept address at once.
  main.fail_loads(kApp, LoadFailureReason::ConnectionRefused);
  main.start_navigation(kReport);
  s.app().run_pending_tasks();
  main.fail_loads("", std::nullopt);
  s.app().choose_menu_item("reload");
  EXPECT_EQ(current(main), kReport);
  EXPECT_EQ(main.evals().size(), 1u);
}

// What Reload does right after a failed load depends on what is on screen: the engine's
// error page for the failed address (WebKitGTK), the page before it (WKWebView shows none),
// or the shell's status page for the app.
TEST(PageRecovery, ReloadAfterAFailedLoadReloadsWhatIsOnScreen) {
  const std::string foreign = "https://checkout.stripe.com/pay/1";
  struct Case {
    const char* name;
    shell::LoadFailure failure;
    bool error_page_commits;   // the engine's error page commits the failed address
    const char* reload_loads;  // what Reload navigates to; null: the page reloads itself
  };
  const Case cases[] = {
      {"outside the app, error page",
       {foreign, LoadFailureReason::ConnectionFailed, 0, "", true},
       true,
       "https://checkout.stripe.com/pay/1"},
      {"outside the app, no error page",
       {foreign, LoadFailureReason::ConnectionFailed, 0, "", false},
       false,
       nullptr},
      {"outside the app, 5xx", {foreign, LoadFailureReason::ServerError, 502, "", true}, false, nullptr},
      {"app host, error page", {kReport, LoadFailureReason::ConnectionRefused, 0, "", true}, false, kReport},
      {"app host, no error page", {kReport, LoadFailureReason::HostNotFound, 0, "", false}, false, kReport},
      {"start page, 5xx", {kApp, LoadFailureReason::ServerError, 503, "", false}, false, kApp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeMainWindow s(kApp);
    auto& main = s.main();
    main.start_navigation(kApp);
    (void)main.fail_load(c.failure);
    if (c.error_page_commits) main.start_navigation(c.failure.url);
    s.app().run_pending_tasks();
    const size_t navigations_before = main.navigations().size();

    s.app().choose_menu_item("reload");
    if (c.reload_loads != nullptr) {
      ASSERT_EQ(main.navigations().size(), navigations_before + 1);
      EXPECT_EQ(main.navigations().back(), c.reload_loads);
      EXPECT_TRUE(main.evals().empty());
    } else {
      EXPECT_EQ(main.navigations().size(), navigations_before);
      EXPECT_EQ(main.evals(), std::vector<std::string>{"window.location.reload()"});
    }
  }
}

TEST(PageRecovery, AnEndedWebProcessReloadsThePageAndASecondEndSoonAfterShowsTheStoppedPage) {
  for (shell::WebProcessEnd end : {shell::WebProcessEnd::Crashed, shell::WebProcessEnd::ExceededMemory}) {
    testing::FakeMainWindow s(kApp);
    auto& main = s.main();
    main.start_navigation(kReport);

    main.end_web_process(end);
    s.app().run_pending_tasks();
    EXPECT_EQ(main.navigations(), std::vector<std::string>{kReport});
    EXPECT_EQ(current(main), kReport);

    main.end_web_process(end);
    s.app().run_pending_tasks();
    EXPECT_EQ(current(main), status_page_url(stopped_page("Corvane")));
    EXPECT_TRUE(s.app().delayed_task_delays().empty());  // no reload loop

    // The menu's Reload loads the page that was shown, as the page's button does.
    s.app().choose_menu_item("reload");
    EXPECT_EQ(current(main), kReport);
    EXPECT_TRUE(main.evals().empty());
  }
}

TEST(PageRecovery, AServerErrorOnTheStartPageShowsTheStatusPage) {
  testing::FakeMainWindow s(kApp);
  auto& main = s.main();
  main.start_navigation(kApp);  // the 5xx page commits, then is reported as a failure
  EXPECT_TRUE(main.fail_load({kApp, LoadFailureReason::ServerError, 503, ""}));
  s.app().run_pending_tasks();
  EXPECT_EQ(current(main),
            status_page_url(unreachable_page("Corvane", {kApp, LoadFailureReason::ServerError, 503, ""})));
  EXPECT_EQ(s.app().delayed_task_delays(), std::vector<milliseconds>{milliseconds(2000)});
}

}  // namespace
}  // namespace corvane::page_recovery
