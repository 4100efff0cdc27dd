// The web content policy end to end: where clicks, window-open requests, sign-in popups,
// redirects and camera requests of the hosted app's pages go in the real engine, with real
// clicks where a user gesture matters, and the first-run page across two launches.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

// Centres of the controls of tests/fixtures/policy/app.html (client coordinates).
constexpr int kLeft = 150;
constexpr int kRight = 550;
// The offsets have to match the fixture's layout: row(0) is 30, row(3) is 270 and row(6) is 510,
// so a control moved in app.html makes the clicks miss.
constexpr int row(int n) { return 30 + 80 * n; }

// Reads from the source tree, so the fixtures need no install step. A file that cannot be opened
// gives an empty string, not an error, and shows up later as a wait for a report that runs out.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/policy/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The is_object() check has to come first: value() throws on JSON that is not an object, and a
// report of another shape should simply not match.
bool is_kind(const Report& r, const std::string& kind) {
  return r.body.is_object() && r.body.value("kind", "") == kind;
}

class PolicyE2ETest : public ShellTest {
 protected:
  // Serves a page of tests/fixtures/policy on `host` at `path`.
  static void serve(const std::string& host, const std::string& path, const std::string& file) {
    // The handler captures `file` by value because it runs long after serve() has returned. The
    // fixture is read again for each request.
    server().on(host, path, [file](const httplib::Request&, httplib::Response& res) {
      res.set_content(fixture(file), "text/html; charset=utf-8");
    });
  }

  // The app's start page is the policy fixture; the flows land on plain pages.
  void SetUp() override {
    ShellTest::SetUp();
    // A skip in the base SetUp() returns from that function alone, so this one has to stop by
    // itself before it registers pages.
    if (IsSkipped()) return;
    serve(kAppHost, "/", "app.html");
    serve(kAppHost, "/billing", "page.html");
    serve(kAppHost, "/auth/done", "page.html");
    serve("accounts.google.com", "/o/oauth2/auth", "signin.html");
    serve("www.google.com", "/search", "page.html");
    serve("checkout.stripe.com", "/pay", "page.html");
    serve("whop.com", "/checkout", "page.html");
    serve("example.com", "/landing", "page.html");
    server().on("accounts.google.com", "/redirect", [](const httplib::Request& req, httplib::Response& res) {
      // Only `to=app` ends the flow on the app. Another value, or none, leads to the payment host.
      // The `code=7` appears in no other handler, so a test that sees it knows that this redirect
      // was followed.
      res.set_redirect(req.get_param_value("to") == "app" ? "https://app.corvane.com/auth/done?code=7"
                                                          : "https://whop.com/checkout");
    });
  }

  // Starts the shell on the start page and waits for it to load.
  std::optional<WindowId> start_on_app_page() {
    // The marker has to exist before the start, otherwise the shell opens the first-run page and
    // the wait for "/" below runs out.
    profile().mark_first_run_done();
    const auto window = start_shell_with_window(default_options());
    if (!window) return std::nullopt;
    if (!wait_for_load(kAppHost, "/")) {
      // The fatal ASSERT macros need a function that returns void. The failure is therefore
      // recorded here, and the empty result makes the caller's ASSERT_TRUE end the test.
      ADD_FAILURE() << "the start page did not load";
      return std::nullopt;
    }
    return window;
  }

  // `since` is an index into the reports received so far. Take it from report_count() before the
  // action under test; with the default of 0, an earlier load of the same page satisfies the wait
  // at once.
  static std::optional<Report> wait_for_load(const std::string& host, const std::string& path,
                                             size_t since = 0, milliseconds timeout = kStartTimeout) {
    return server().wait_for_report(
        [&](const Report& r) {
          return r.host == host && is_kind(r, "load") && r.body.value("path", "") == path;
        },
        timeout, since);
  }

  static std::vector<RecordedRequest> requests_to(const std::string& host) {
    std::vector<RecordedRequest> out;
    for (auto& r : server().requests()) {
      if (r.host == host) out.push_back(r);
    }
    return out;
  }

  // Counts over the whole test. A result of 1 for the start page after some clicks means that the
  // main window neither reloaded it nor came back to it.
  static size_t loads_of(const std::string& host, const std::string& path) {
    size_t n = 0;
    for (const auto& r : server().reports()) {
      if (r.host == host && is_kind(r, "load") && r.body.value("path", "") == path) ++n;
    }
    return n;
  }

  // A click with a modifier key held down, through the same input path as a user's. The key
  // goes down only after the window has the focus.
  static void click_with(WindowId window, const std::string& modifier, int x, int y) {
    activate_window(window);
    // One xdotool run carries out the chain in order, so the modifier is held during the click and
    // released before the next step. With --sync the click waits until the pointer has arrived.
    run_command({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(x),
                 std::to_string(y), "keydown", modifier, "click", "1", "keyup", modifier});
  }

  // The popup window that appears after `action`, besides the windows there were before.
  std::optional<WindowId> wait_for_popup(const std::vector<WindowId>& before) {
    std::optional<WindowId> found;
    poll_until(
        [&] {
          for (WindowId w : last_shell().windows()) {
            // Being new is not enough: the title must match as well, so a new window without that
            // title yet is looked at again on the next poll. When time runs out, `found` is still
            // empty and the caller sees nullopt.
            if (std::find(before.begin(), before.end(), w) == before.end() && window_title(w) == "Sign in") {
              found = w;
            }
          }
          return found.has_value();
        },
        kStepTimeout);
    return found;
  }

  static bool wait_until_gone(WindowId window) {
    return poll_until([&] { return !window_exists(window); }, kStepTimeout);
  }
};

TEST_F(PolicyE2ETest, PlainClicksOnOutsideLinksGoToTheSystemAndTheWindowStays) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);

  // Modifier clicks are not the link-capture script's: nothing opens and nothing navigates.
  // (Each click lands on another spot: moving the pointer to where it already is would wait
  // for a motion that never comes.)
  click_with(*main, "ctrl", kLeft - 60, row(0));
  click_with(*main, "shift", kLeft + 60, row(0));
  // A plain click on the icon inside the link counts as a click on the link.
  click(*main, kLeft, row(0));
  const auto first = launcher().wait_for_calls(1, kStepTimeout);
  ASSERT_TRUE(first) << "the foreign link was not handed to the system";

  click(*main, kLeft, row(1));
  const auto calls = launcher().wait_for_calls(2, kStepTimeout);
  ASSERT_TRUE(calls) << "the mailto link was not handed to the system";
  // The whole list is compared, which also covers the modifier clicks: an address handed over by
  // one of them would be an extra entry. The mailto address must arrive with its query intact.
  EXPECT_EQ(*calls, (std::vector<std::vector<std::string>>{{"https://example.com/landing"},
                                                           {"mailto:help@corvane.com?subject=Hello"}}));

  // The main window stayed on its page the whole time.
  EXPECT_TRUE(requests_to("example.com").empty());
  EXPECT_EQ(loads_of(kAppHost, "/"), 1u);
  EXPECT_EQ(last_shell().windows().size(), 1u);

  // A link to a payment host stays in the main window.
  const size_t since = server().report_count();
  click(*main, kLeft, row(2));
  ASSERT_TRUE(wait_for_load("checkout.stripe.com", "/pay", since, kStepTimeout));
  // Still the two calls from before, so the payment link was not handed to the system in addition
  // to loading here.
  EXPECT_EQ(launcher().calls().size(), 2u);
}

TEST_F(PolicyE2ETest, WindowOpenLoadsAppPagesInTheMainWindowAndIgnoresGeneratedContent) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);

  click(*main, kRight, row(4));  // a blob: URL
  click(*main, kRight, row(5));  // a data: URL
  // The match is exact: the page reports the first click under the plain word `blob` and the
  // second under its complete data: URL.
  for (const std::string target : {"blob", "data:text/html,%3Cp%3Egenerated%3C/p%3E"}) {
    const auto opened = server().wait_for_report(
        [&](const Report& r) { return is_kind(r, "opened") && r.body.value("target", "") == target; },
        kStepTimeout);
    ASSERT_TRUE(opened) << target;
    // The default of false makes a report without the field fail instead of passing as a refused
    // window.
    EXPECT_TRUE(opened->body.value("isNull", false)) << target << " gave the page a window";
  }

  const size_t since = server().report_count();
  // This click has to come last, because it takes the main window off app.html and away from the
  // buttons used above.
  click(*main, kRight, row(3));  // https://app.corvane.com/billing
  ASSERT_TRUE(wait_for_load(kAppHost, "/billing", since, kStepTimeout)) << "the main window did not load it";
  EXPECT_EQ(last_shell().windows().size(), 1u);
  EXPECT_TRUE(launcher().calls().empty());
}

TEST_F(PolicyE2ETest, SignInPopupsOpenAtTheirSizeCloseOnRequestAndOpenAgain) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);

  // The second round shows that closing a popup leaves the shell able to open the next one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("popup " + std::to_string(round));
    // Both marks are taken anew in each round. With those of round 0, the first popup's load
    // report would satisfy the wait in round 1.
    const size_t since = server().report_count();
    const auto before = last_shell().windows();
    click(*main, kRight, row(0));
    const auto popup = wait_for_popup(before);
    ASSERT_TRUE(popup) << "no sign-in popup appeared";

    const auto load = wait_for_load("accounts.google.com", "/o/oauth2/auth", since, kStepTimeout);
    ASSERT_TRUE(load);
    EXPECT_TRUE(load->body.value("hasOpener", false));
    EXPECT_EQ(load->body.value("userAgent", ""), kSafariUserAgent);
    // A new window can appear before it has its final size, so the test waits for 520 by 680
    // instead of measuring once.
    const auto size = wait_for_geometry(
        *popup, [](const Geometry& g) { return g.width == 520 && g.height == 680; }, kStepTimeout);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 520);
    EXPECT_EQ(size->height, 680);

    // The page's Cancel button calls window.close().
    click(*popup, 150, 30);
    EXPECT_TRUE(wait_until_gone(*popup)) << "window.close() did not close the popup";
    EXPECT_TRUE(window_exists(*main));
  }
  EXPECT_EQ(loads_of(kAppHost, "/"), 1u) << "the main window moved";

  // The load report carries the user agent as the page sees it; this loop checks the header that
  // went over the wire, for every request to the host.
  for (const auto& request : requests_to("accounts.google.com")) {
    EXPECT_EQ(request.header("User-Agent"), kSafariUserAgent) << request.url();
  }
}

TEST_F(PolicyE2ETest, AWindowOpenWithoutAUrlBecomesASignInPopupTheOpenerCanSendOn) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);
  click(*main, kRight, row(6));
  const auto popup = wait_for_popup({*main});
  ASSERT_TRUE(popup) << "window.open() without a URL gave no popup";
  // wait_for_load() does not look at the query, and here the query is what counts: `?flow=blank`
  // tells the address the opener sent the popup to from an ordinary sign-in.
  const auto load = server().wait_for_report(
      [](const Report& r) {
        return r.host == "accounts.google.com" && is_kind(r, "load") &&
               r.body.value("query", "") == "?flow=blank";
      },
      kStepTimeout);
  ASSERT_TRUE(load) << "the opener could not send its empty popup to the sign-in page";
  EXPECT_TRUE(load->body.value("hasOpener", false));
  EXPECT_EQ(loads_of(kAppHost, "/"), 1u);
}

TEST_F(PolicyE2ETest, ASignInFlowEndingOnTheAppClosesThePopupAndTheMainWindowContinues) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);

  const size_t since = server().report_count();
  click(*main, kRight, row(1));
  const auto popup = wait_for_popup({*main});
  ASSERT_TRUE(popup);
  // The report does not say which window loaded the page. The checks below settle that: the popup
  // is gone and the main window is the one left.
  const auto done = wait_for_load(kAppHost, "/auth/done", since, kStepTimeout);
  ASSERT_TRUE(done) << "the main window did not load the page the flow ended on";
  EXPECT_EQ(done->body.value("query", ""), "?code=7");
  EXPECT_TRUE(wait_until_gone(*popup));
  EXPECT_EQ(last_shell().windows(), std::vector<WindowId>{*main});
}

TEST_F(PolicyE2ETest, ARedirectToAPaymentHostInAPopupIsCancelledAndThePopupStays) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);

  click(*main, kRight, row(2));
  const auto popup = wait_for_popup({*main});
  ASSERT_TRUE(popup);
  // This report is the sign that the redirect has had its chance. Checked right after the click,
  // the empty request list below would prove nothing.
  const auto stayed = server().wait_for_report(
      [](const Report& r) { return is_kind(r, "still-here") && r.host == "accounts.google.com"; },
      kStepTimeout);
  EXPECT_TRUE(stayed) << "the popup left the sign-in page";
  EXPECT_TRUE(window_exists(*popup));
  // No request at all reached the payment host, so the redirect was stopped before the engine
  // followed it, not after the page had loaded.
  EXPECT_TRUE(requests_to("whop.com").empty());
  EXPECT_EQ(loads_of(kAppHost, "/"), 1u);
  EXPECT_TRUE(launcher().calls().empty());
}

TEST_F(PolicyE2ETest, ScriptNavigationToAGoogleHostKeepsTheUserAgent) {
  const auto main = start_on_app_page();
  ASSERT_TRUE(main);
  const size_t since = server().report_count();
  click(*main, kLeft, row(3));
  const auto load = wait_for_load("www.google.com", "/search", since, kStepTimeout);
  ASSERT_TRUE(load) << "a script's navigation to a foreign https page did not proceed";
  EXPECT_EQ(load->body.value("userAgent", ""), kSafariUserAgent);
  const auto requests = requests_to("www.google.com");
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) EXPECT_EQ(request.header("User-Agent"), kSafariUserAgent);
  EXPECT_TRUE(launcher().calls().empty());
}

TEST_F(PolicyE2ETest, CameraIsGrantedToAppPagesOnlyAndWithoutAPrompt) {
  profile().mark_first_run_done();
  for (const std::string host : {kAppHost, "corvane.com", "checkout.stripe.com"})
    serve(host, "/camera", "camera.html");
  ShellOptions options = default_options();
  options.main_url =
      "https://app.corvane.com/camera?next=https%3A%2F%2Fcorvane.com%2Fcamera%3Fnext%3D"
      "https%253A%252F%252Fcheckout.stripe.com%252Fcamera";
  ASSERT_TRUE(start_shell_with_window(options));

  struct Case {
    std::string host;
    std::string answer;
  };
  // corvane.com is the parent domain of the app's host and is refused all the same, so a grant
  // that matched by domain suffix would fail here.
  for (const Case& c : {Case{kAppHost, "granted"}, Case{"corvane.com", "NotAllowedError"},
                        Case{"checkout.stripe.com", "NotAllowedError"}}) {
    // The test answers no dialog, so a permission prompt would leave the page without a result and
    // this wait would run out.
    const auto media = server().wait_for_report(
        [&](const Report& r) { return is_kind(r, "media") && r.host == c.host; }, kStartTimeout);
    ASSERT_TRUE(media) << "no answer on " << c.host;
    EXPECT_EQ(media->body.value("camera", ""), c.answer) << c.host;
    EXPECT_EQ(media->body.value("both", ""), c.answer) << c.host;
  }
}

TEST_F(PolicyE2ETest, FirstLaunchOpensTheFirstRunPageOnceAndLeavesTheMarker) {
  server().clear_handlers();  // the ordinary start and first-run pages
  const auto first = start_shell_with_window(default_options());
  ASSERT_TRUE(first);
  const auto login = wait_for_load(kAppHost, "/login");
  ASSERT_TRUE(login) << "the first launch did not open the first-run page";
  EXPECT_EQ(login->body.value("query", ""),
            "?utm_source=desktop&utm_campaign=corvane-desktop&utm_medium=linux");
  // A missing marker reads as an empty string and fails the comparison, as would a trailing
  // newline after the 1.
  std::ifstream marker(profile().config_dir() / ".first-run-done", std::ios::binary);
  std::stringstream content;
  content << marker.rdbuf();
  EXPECT_EQ(content.str(), "1");

  request_close(*first);
  // Both launches share one profile, so the first process must have ended before the second
  // starts.
  ASSERT_TRUE(last_shell().wait_for_exit(kStepTimeout));
  const size_t since = server().report_count();
  ASSERT_TRUE(start_shell_with_window(default_options()));
  // Waits for a load of whichever app page comes first, not for "/" in particular, so that a
  // second visit to /login is caught by the path check below instead of being passed over.
  const auto again = server().wait_for_report(
      [](const Report& r) { return r.host == kAppHost && is_kind(r, "load"); }, kStartTimeout, since);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body.value("path", ""), "/");
  // The default of "?" separates a missing query field, which fails, from an empty one, which is
  // expected.
  EXPECT_EQ(again->body.value("query", "?"), "");
}

}  // namespace
}  // namespace corvane::e2e
