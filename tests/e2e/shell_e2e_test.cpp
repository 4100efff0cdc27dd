// The shell end to end: start-up, the main window and its start page, the user agent the
// hosted app sees, the window's size limits, the Reload and Home shortcuts, closing, the
// cookie jar across launches, and the fatal start without a main window.

#include <gtest/gtest.h>

#include <atomic>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

class ShellE2ETest : public ShellTest {
 protected:
  // The load report of the app page `path`, from report index `since` on.
  std::optional<Report> wait_for_load(const std::string& path, size_t since = 0,
                                      milliseconds timeout = kStartTimeout) {
    return server().wait_for_report(
        [&](const Report& r) {
          return r.host == kAppHost && r.body.value("kind", "") == "load" && r.body.value("path", "") == path;
        },
        timeout, since);
  }

  // Requests for the app page `path` from request index `since` on.
  std::vector<RecordedRequest> app_requests(const std::string& path, size_t since) {
    // `since` comes from request_count(), not report_count(), as the two lists grow separately. An
    // index at or past the end gives an empty result.
    std::vector<RecordedRequest> out;
    const auto all = server().requests();
    for (size_t i = since; i < all.size(); ++i) {
      if (all[i].host == kAppHost && all[i].path == path) out.push_back(all[i]);
    }
    return out;
  }

  // The start page first answers with a page that moves on to /other, then with the
  // ordinary start page.
  void start_page_moves_on_once() {
    // The counter is shared with the handler, which outlives this function, and it is atomic
    // because the server may run handlers on its own threads. Request 1 sees 0 and gets /hop; from
    // request 2 on the ordinary page is served.
    auto served = std::make_shared<std::atomic<int>>(0);
    server().on(kAppHost, "/", [served](const httplib::Request&, httplib::Response& res) {
      server().serve_fixture(kAppHost, (*served)++ == 0 ? "/hop" : "/", res);
    });
  }
};

TEST_F(ShellE2ETest, MainWindowShowsTheStartPageWithTheConfiguredTitleSizeAndUserAgent) {
  profile().mark_first_run_done();
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);

  const auto load = wait_for_load("/");
  ASSERT_TRUE(load) << "the start page did not report its load";
  // A report without a query field yields "?" and fails, so the empty string has to come from the
  // page itself.
  EXPECT_EQ(load->body.value("query", "?"), "");
  EXPECT_EQ(load->body.value("userAgent", ""), kSafariUserAgent);
  // The page's own title does not replace the window's.
  EXPECT_EQ(window_title(*window), "Corvane");

  const auto requests = app_requests("/", 0);
  ASSERT_FALSE(requests.empty());
  // The very first request is examined, so a user agent set only after the first navigation would
  // not pass.
  EXPECT_EQ(requests.front().scheme, "https");
  EXPECT_EQ(requests.front().header("User-Agent"), kSafariUserAgent);

  const auto size = wait_for_geometry(
      *window, [](const Geometry& g) { return g.width == 1440 && g.height == 900; }, kStepTimeout);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1440);
  EXPECT_EQ(size->height, 900);
  // The page spans the window's width.
  EXPECT_EQ(load->body.value("innerWidth", 0), 1440);
  // Together the two bounds accept 801 to 900, which leaves up to 99 pixels of the window's height
  // for parts outside the page. A missing value counts as 0 and fails the second bound.
  EXPECT_LE(load->body.value("innerHeight", 0), 900);
  EXPECT_GT(load->body.value("innerHeight", 0), 800);
}

TEST_F(ShellE2ETest, WindowDoesNotShrinkBelowItsMinimumSize) {
  profile().mark_first_run_done();
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  // The start-up size has to be in place first, or it could arrive after a resize below and undo
  // it.
  ASSERT_TRUE(wait_for_geometry(
      *window, [](const Geometry& g) { return g.width == 1440; }, kStepTimeout));

  struct Case {
    int width, height;
    int expected_width, expected_height;
  };
  // Width and height are limited independently: 1200x300 keeps its width and gets a height of 640,
  // while 1100x700 is above both limits and stays as asked. Each expected size differs from the
  // one before it, so a wait cannot be satisfied by the size left over from the previous case.
  // Keep that in mind when adding or reordering cases.
  for (const Case& c : {Case{800, 500, 1000, 640}, Case{1200, 300, 1200, 640}, Case{1100, 700, 1100, 700},
                        Case{10, 10, 1000, 640}}) {
    resize_window(*window, c.width, c.height);
    const auto g = wait_for_geometry(
        *window,
        [&](const Geometry& g) { return g.width == c.expected_width && g.height == c.expected_height; },
        kStepTimeout);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, c.expected_width) << "asked for " << c.width << "x" << c.height;
    EXPECT_EQ(g->height, c.expected_height) << "asked for " << c.width << "x" << c.height;
  }
}

TEST_F(ShellE2ETest, ReloadShortcutReloadsTheCurrentPageAndHomeShortcutReturnsToTheStartPage) {
  profile().mark_first_run_done();
  // Has to be registered before the start, since the first request for "/" is the one that gets
  // the hop. Ending up on /other is what makes the two shortcuts distinguishable: on the start
  // page, Reload and Home would load the same address.
  start_page_moves_on_once();
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_load("/other")) << "the app did not move on to /other";

  // Both marks are taken after /other has loaded, so neither the start-up's own requests nor its
  // reports can count as the effect of a shortcut.
  size_t reports = server().report_count();
  size_t requests = server().request_count();
  press_keys(*window, "ctrl+r");
  EXPECT_TRUE(wait_for_load("/other", reports, kStepTimeout)) << "Ctrl-R did not reload /other";
  // Checked once the reload has been reported, so a detour through the start page would already be
  // in the request list.
  EXPECT_TRUE(app_requests("/", requests).empty()) << "Ctrl-R loaded the start page";

  reports = server().report_count();
  press_keys(*window, "ctrl+shift+h");
  EXPECT_TRUE(wait_for_load("/", reports, kStepTimeout)) << "Ctrl-Shift-H did not return to the start page";
  // Home goes to the start page itself, not through anything the page did.
  EXPECT_FALSE(server().wait_for_report([](const Report& r) { return r.body.value("kind", "") == "hop"; },
                                        milliseconds(0), reports));
}

TEST_F(ShellE2ETest, FirstLaunchOpensTheFirstRunPageAndHomeStillLeadsToTheStartPage) {
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  const auto login = wait_for_load("/login");
  ASSERT_TRUE(login) << "the first launch did not open /login";
  EXPECT_EQ(login->body.value("query", ""),
            "?utm_source=desktop&utm_campaign=corvane-desktop&utm_medium=linux");

  // No first-run marker was set here, so this checks that Home leads to the start page and not
  // back to the page the shell was launched on.
  const size_t reports = server().report_count();
  press_keys(*window, "ctrl+shift+h");
  EXPECT_TRUE(wait_for_load("/", reports, kStepTimeout));
}

TEST_F(ShellE2ETest, ClosingTheMainWindowEndsTheProcessWithStatusZero) {
  profile().mark_first_run_done();
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_load("/"));
  Shell& shell = last_shell();

  request_close(*window);
  const auto status = shell.wait_for_exit(kStepTimeout);
  ASSERT_TRUE(status) << "the shell still runs after its main window was closed";
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 0) << shell.stderr_text();
}

TEST_F(ShellE2ETest, CookiesOfTheAppSurviveARestart) {
  profile().mark_first_run_done();
  // The cookie is set only when the request came without it. After the restart, a cookie on the
  // first request must therefore come from the stored jar.
  server().on(kAppHost, "/", [](const httplib::Request& req, httplib::Response& res) {
    server().serve_fixture(kAppHost, "/", res);
    if (req.get_header_value("Cookie").find("corvane_session=") == std::string::npos) {
      // Max-Age is 365 days in seconds, which makes this a persistent cookie; one without a
      // lifetime would end with the session. HttpOnly hides it from page scripts, so the test
      // reads it from the request headers.
      res.set_header("Set-Cookie",
                     "corvane_session=kept-across-launches; Max-Age=31536000; Path=/; Secure; "
                     "HttpOnly; SameSite=Lax");
    }
  });

  const auto first_window = start_shell_with_window(default_options());
  ASSERT_TRUE(first_window);
  ASSERT_TRUE(wait_for_load("/"));
  const auto first = app_requests("/", 0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().header("Cookie").find("corvane_session="), std::string::npos)
      << "a clean profile already had the cookie";
  request_close(*first_window);
  const auto status = last_shell().wait_for_exit(kStepTimeout);
  // The second launch uses the same profile, so the first process has to have ended properly, with
  // its cookies written out, before the next start.
  ASSERT_TRUE(status && status->success());

  const size_t requests = server().request_count();
  ASSERT_TRUE(start_shell_with_window(default_options()));
  // Waits for the request rather than the load report, because the Cookie header is what is being
  // tested. The index taken after the exit keeps the first launch's requests out.
  const auto again = server().wait_for_request(
      [](const RecordedRequest& r) { return r.host == kAppHost && r.path == "/"; }, kStartTimeout, requests);
  ASSERT_TRUE(again);
  EXPECT_NE(again->header("Cookie").find("corvane_session=kept-across-launches"), std::string::npos)
      << "Cookie header after the restart: \"" << again->header("Cookie") << "\"";
}

TEST_F(ShellE2ETest, WithoutAMainWindowTheShellStopsWithStatus101AndShowsNoWindow) {
  ShellOptions options = default_options();
  options.no_main_window = true;
  // start_shell() is used because a start that waits for a window cannot succeed here.
  Shell& shell = start_shell(options);

  bool saw_window = false;
  std::optional<ExitStatus> status;
  poll_until(
      [&] {
        // The windows are looked at on each poll, every 20 milliseconds, because one that was
        // shown briefly would be gone by the time the process has ended.
        if (!shell.windows().empty()) saw_window = true;
        // A timeout of zero turns the wait into a single check, so the loop keeps watching for
        // windows while the process runs.
        status = shell.wait_for_exit(milliseconds(0));
        return status.has_value();
      },
      kStartTimeout, milliseconds(20));
  ASSERT_TRUE(status) << "the shell did not stop";
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 101);
  EXPECT_FALSE(saw_window);

  const std::string err = shell.stderr_text();
  const std::string prefix = "error while building the desktop shell";
  // The message must begin a line: either the text starts with it, or it follows a newline. The
  // same words in the middle of a line do not count.
  const bool line_starts_with_prefix =
      err.rfind(prefix, 0) == 0 || err.find("\n" + prefix) != std::string::npos;
  EXPECT_TRUE(line_starts_with_prefix) << "standard error:\n" << err;
  EXPECT_TRUE(server().requests().empty()) << "the shell loaded pages although it could not start";
}

}  // namespace
}  // namespace corvane::e2e
