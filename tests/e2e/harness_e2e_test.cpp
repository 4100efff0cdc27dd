// The e2e harness on its own, without the shell: a page fetched through the forwarding
// proxy reaches the fixture server under any host name with the test CA trusted, requests
// and reports are recorded, the display is the 24-bit 1920x1200 screen with a window
// manager, and stopping a process stops its whole group.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

// Ordinary command-line programs take the shell's place: curl loads pages, xdpyinfo and xprop look
// at the display, sh starts a process to stop. The assertions then compare what came back with
// what the server, the proxy or the launcher recorded.
class HarnessTest : public ShellTest {
 protected:
  // The harness needs no shell binary.
  void SetUp() override {}

  // curl through the proxy, trusting only the test CA; returns the body.
  CommandResult curl(const std::vector<std::string>& args) {
    // --show-error brings back the error text that --silent would drop along with the progress
    // meter. The 20 s of --max-time lie below the 30 s given to run_command, so a stuck transfer
    // ends with curl's own exit status.
    std::vector<std::string> argv{"curl",
                                  "--silent",
                                  "--show-error",
                                  "--max-time",
                                  "20",
                                  "--proxy",
                                  env().proxy().url(),
                                  "--cacert",
                                  env().certificates().ca_cert.string(),
                                  "--noproxy",
                                  ""};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, milliseconds(30000));
  }
};

// Runs the requests first and looks at the recordings afterwards, so one round of fetches checks
// the routing by host, the certificates and what the server and proxy remember.
TEST_F(HarnessTest, AnyHostReachesTheFixtureServerOverTrustedTls) {
  struct Case {
    std::string url;
    std::string expected;  // a piece of the body
  };
  server().on("accounts.google.com", "/signin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("google sign-in", "text/plain");
  });
  // Covers a fixture page, a page with a query that must not change which page is served, a
  // registered handler, the report script under an unrelated host, and plain http to a host
  // without fixtures.
  const std::vector<Case> cases = {
      {"https://app.corvane.com/", "<h1 id=\"page\">home</h1>"},
      {"https://app.corvane.com/login?utm_source=desktop", "<h1 id=\"page\">login</h1>"},
      {"https://accounts.google.com/signin", "google sign-in"},
      {"https://sub.whop.com/__e2e/report.js", "e2eReport"},
      {"http://foreign.test/nothing-here", "No fixture for foreign.test/nothing-here"},
  };
  for (const auto& c : cases) {
    const auto r = curl({"--user-agent", "harness-agent", c.url});
    // Without --fail, curl exits with zero for an HTTP error status too. This line therefore
    // covers the connection and its certificate, while the search in the body tells which answer
    // came.
    EXPECT_TRUE(r.status.success()) << c.url << ": " << r.status.describe();
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.url << " gave:\n" << r.out;
  }
  // A handler answers on its host only.
  EXPECT_NE(curl({"https://www.google.com/signin"}).out.find("No fixture"), std::string::npos);

  // curl has already ended by now, so the request is on record and a short timeout is enough.
  const auto login = server().wait_for_request(
      [](const RecordedRequest& r) { return r.host == "app.corvane.com" && r.path == "/login"; },
      milliseconds(100));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->scheme, "https");
  EXPECT_EQ(login->query, "utm_source=desktop");
  EXPECT_EQ(login->header("user-agent"), "harness-agent");
  // A proxy sees the two schemes differently: https arrives as a CONNECT to host:port, plain http
  // as a request for the full URL. Hence the two forms looked for below.
  const auto targets = env().proxy().targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "accounts.google.com:443"), targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(), "http://foreign.test/nothing-here"), targets.end());
}

TEST_F(HarnessTest, ReportsArePostedAndAwaited) {
  // Taken before the post and handed to the wait as its starting point, so that an earlier "load"
  // report is not mistaken for this one.
  const size_t before = server().report_count();
  // The JSON goes out labelled text/plain, and the server is still expected to parse it: the value
  // is read below as the number 42.
  const auto r = curl({"--data-binary", R"({"kind":"load","value":42})", "-H", "Content-Type: text/plain",
                       "https://whop.com/__report"});
  ASSERT_TRUE(r.status.success()) << r.status.describe();
  const auto report = server().wait_for_report(
      [](const Report& rep) { return rep.body.value("kind", "") == "load"; }, milliseconds(5000), before);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->host, "whop.com");
  EXPECT_EQ(report->body["value"], 42);
  // Waiting for something that never comes ends at the timeout.
  EXPECT_FALSE(server().wait_for_report(
      [](const Report& rep) { return rep.body.value("kind", "") == "never"; }, milliseconds(200)));
}

TEST_F(HarnessTest, FilesOutsideTheHostFolderAreNotServed) {
  // Two ways up out of the fixtures, with plain and with percent-encoded dots, and one sideways
  // into the folder of another host.
  for (const std::string path :
       {"/../../CMakeLists.txt", "/%2e%2e/%2e%2e/CMakeLists.txt", "/../app.corvane.com/"}) {
    // --path-as-is is essential: curl would otherwise resolve the "/../" parts itself and the
    // server would never see them.
    const auto r = curl({"--path-as-is", "https://evil.test" + path});
    // "add_" begins CMake commands such as add_executable, so finding it would mean a
    // CMakeLists.txt was served.
    EXPECT_EQ(r.out.find("add_"), std::string::npos) << path;
    EXPECT_EQ(r.out.find("<h1 id=\"page\">home"), std::string::npos) << path;
  }
}

TEST_F(HarnessTest, DisplayIsA24BitScreenWithAWindowManager) {
  const auto info = run_command({"xdpyinfo"}, milliseconds(10000));
  ASSERT_TRUE(info.status.success());
  EXPECT_NE(info.out.find("dimensions:    1920x1200 pixels"), std::string::npos) << info.out.substr(0, 2000);
  EXPECT_NE(info.out.find("depth of root window:    24 planes"), std::string::npos);
  // A window manager that follows the EWMH standard sets this property on the root window. xprop
  // prints "window id" with its value only when the property is there.
  const auto wm = run_command({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, milliseconds(5000));
  EXPECT_NE(wm.out.find("window id"), std::string::npos);
}

TEST_F(HarnessTest, LauncherRecorderKeepsEveryArgument) {
  // The space inside the first argument would show up as an extra argument if the recorder split
  // its command line again.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"https://example.com/a b"}, {"-a", "x", ""}}) {
    std::vector<std::string> argv{launcher().program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(run_command(argv).status.success());
  }
  // The launcher runs one after the other, so the calls can be compared in order as well as in
  // content.
  const auto calls = launcher().wait_for_calls(2, milliseconds(2000));
  ASSERT_TRUE(calls);
  EXPECT_EQ(*calls, (std::vector<std::vector<std::string>>{{"https://example.com/a b"}, {"-a", "x", ""}}));
}

TEST_F(HarnessTest, StoppingAProcessStopsItsGroup) {
  const auto pidfile = env().test_output_dir() / "grandchild.pid";
  ProcessOptions options;
  // The shell puts sleep in the background, writes its pid to the file and stays alive in wait.
  // Stopping only the direct child would leave the sleep running.
  options.argv = {"sh", "-c", "sleep 300 & echo $! > '" + pidfile.string() + "'; wait"};
  Process p = Process::start(options);
  std::error_code ec;
  // The redirection creates the file before echo fills it, hence the test for a size above zero.
  // For a missing file file_size returns the largest value and sets ec, so !ec has to be checked
  // as well, after the call.
  ASSERT_TRUE(
      poll_until([&] { return std::filesystem::file_size(pidfile, ec) > 0 && !ec; }, milliseconds(5000)));
  pid_t grandchild = 0;
  std::ifstream(pidfile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  const auto status = p.stop(milliseconds(2000));
  ASSERT_TRUE(status);
  // Not exited means that a signal ended the process; sh did not finish by itself.
  EXPECT_FALSE(status->exited);
  // Gone, or a zombie waiting for a parent that reaps orphans.
  const auto alive = [&] {
    // The state letter follows the last ')' and a space: in "71 (sleep) S 1" the offset of 2 lands
    // on the S. Searching from the end keeps a ')' inside the process name from misleading it.
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    return line.substr(line.rfind(')') + 2, 1) != "Z";
  };
  // Polled because the end of the grandchild is not tied to the return of stop, which reports on
  // the direct child.
  EXPECT_TRUE(poll_until([&] { return !alive(); }, milliseconds(3000)));
}

}  // namespace
}  // namespace corvane::e2e
