// The main window never ends on a dead page: an unreachable app shows the shell's status
// page and loads by itself once the server answers, Ctrl+R loads the address the window
// was going to, and a killed web content process brings the page back.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

class PagesE2ETest : public ShellTest {
 protected:
  std::optional<Report> wait_for_load(const std::string& path, size_t since,
                                      milliseconds timeout = kStepTimeout) {
    return server().wait_for_report(
        [&](const Report& r) {
          return r.host == kAppHost && r.body.value("kind", "") == "load" && r.body.value("path", "") == path;
        },
        timeout, since);
  }

  bool wait_for_stderr(const std::string& text, milliseconds timeout = kStepTimeout) {
    return poll_until([&] { return last_shell().stderr_text().find(text) != std::string::npos; }, timeout);
  }

  // Kills the shell's web content processes (with only the main window open, they are its
  // page's) the way a crash ends them.
  size_t kill_web_processes() {
    const std::vector<pid_t> pids = processes_named(last_shell().pid(), "WebKitWebProces");
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    return pids.size();
  }
};

TEST_F(PagesE2ETest, AnAppUnreachableAtStartShowsTheStatusPageAndLoadsByItselfOnceItAnswers) {
  profile().mark_first_run_done();
  env().proxy().refuse(kAppHost);
  ASSERT_TRUE(start_shell_with_window(default_options()));
  ASSERT_TRUE(wait_for_stderr("main window: can't reach https://app.corvane.com/:", kStartTimeout))
      << last_shell().stderr_text();
  for (const RecordedRequest& r : server().requests()) EXPECT_NE(r.host, kAppHost) << r.url();

  const size_t since = server().report_count();
  env().proxy().refuse(kAppHost, false);
  EXPECT_TRUE(wait_for_load("/", since)) << "the app did not load by itself once it answered";
}

TEST_F(PagesE2ETest, AServerErrorOnTheStartPageShowsTheStatusPageUntilThePageIsBack) {
  profile().mark_first_run_done();
  auto failing = std::make_shared<std::atomic<bool>>(true);
  server().on(kAppHost, "/", [failing](const httplib::Request&, httplib::Response& res) {
    if (*failing) {
      res.status = 503;
      res.set_content("<!doctype html><title>Down for maintenance</title>", "text/html");
    } else {
      server().serve_fixture(kAppHost, "/", res);
    }
  });
  ASSERT_TRUE(start_shell_with_window(default_options()));
  ASSERT_TRUE(
      wait_for_stderr("main window: can't reach https://app.corvane.com/: app.corvane.com has a problem "
                      "of its own (error 503).",
                      kStartTimeout))
      << last_shell().stderr_text();

  const size_t since = server().report_count();
  *failing = false;
  EXPECT_TRUE(wait_for_load("/", since));
}

TEST_F(PagesE2ETest, TheWindowKeepsTheAddressItWasGoingToAndCtrlRLoadsIt) {
  profile().mark_first_run_done();
  // The start page moves on to a deeper page a moment after it has loaded.
  server().on(kAppHost, "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><script src=\"/__e2e/report.js\"></script>"
        "<script>setTimeout(() => { location.href = '/other?x=1'; }, 1500);</script>",
        "text/html");
  });
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_load("/", 0, kStartTimeout));
  env().proxy().refuse(kAppHost);
  ASSERT_TRUE(wait_for_stderr("main window: can't reach https://app.corvane.com/other:"));
  // Three failed tries in, the next one by itself is 8 s away.
  ASSERT_TRUE(wait_for_stderr("Trying again in 8 s."));

  const size_t since = server().request_count();
  env().proxy().refuse(kAppHost, false);
  press_keys(*window, "ctrl+r");
  const auto request = server().wait_for_request(
      [](const RecordedRequest& r) { return r.host == kAppHost && r.path == "/other"; }, milliseconds(5000),
      since);
  ASSERT_TRUE(request) << "Ctrl+R did not load the address the window was going to";
  EXPECT_EQ(request->query, "x=1");
  EXPECT_TRUE(wait_for_load("/other", 0));
}

TEST_F(PagesE2ETest, AKilledWebProcessReloadsThePageAndASecondKillSoonAfterShowsTheStoppedPage) {
  profile().mark_first_run_done();
  const auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_load("/", 0, kStartTimeout));

  size_t since = server().report_count();
  ASSERT_GT(kill_web_processes(), 0u);
  ASSERT_TRUE(
      wait_for_stderr("main window: the page's web process crashed; reloading https://app.corvane.com/"));
  EXPECT_TRUE(wait_for_load("/", since)) << "the page did not come back";

  // Killed again within the minute: the stopped page, whose button loads the page again.
  ASSERT_GT(kill_web_processes(), 0u);
  ASSERT_TRUE(wait_for_stderr("showing the stopped page"));
  ASSERT_TRUE(poll_until([&] { return !processes_named(last_shell().pid(), "WebKitWebProces").empty(); },
                         kStepTimeout));
  since = server().report_count();
  EXPECT_FALSE(wait_for_load("/", since, milliseconds(2000))) << "the page reloaded in a loop";
  activate_window(*window);
  press_keys(*window, "Return");
  EXPECT_TRUE(wait_for_load("/", since)) << "the stopped page's button did not load the page";
}

}  // namespace
}  // namespace corvane::e2e
