// What a hostile page can and cannot make the shell do, in the real engine: the page URL
// the policies and the bridge judge by is the committed one; only the user's own clicks
// send anything to the system; bridge calls are judged by the frame that makes them and
// bounded in size; no request body sent to the shell's schemes can bring it down; popups
// go where a request put them only when it gave both coordinates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/trust/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_kind(const Report& r, const std::string& kind) {
  return r.body.is_object() && r.body.value("kind", "") == kind;
}

// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> lines_after(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

class TrustE2ETest : public ShellTest {
 protected:
  static void serve(const std::string& host, const std::string& path, const std::string& file) {
    server().on(host, path, [file](const httplib::Request&, httplib::Response& res) {
      res.set_content(fixture(file), "text/html; charset=utf-8");
    });
  }

  // Starts the shell on the app's start page, served from `file`.
  std::optional<WindowId> start_on(const std::string& file) {
    serve(kAppHost, "/", file);
    profile().mark_first_run_done();
    return start_shell_with_window(default_options());
  }

  static std::optional<Report> wait_for(const std::string& kind, size_t since = 0,
                                        milliseconds timeout = kStartTimeout) {
    return server().wait_for_report([&](const Report& r) { return is_kind(r, kind); }, timeout, since);
  }
};

TEST_F(TrustE2ETest, ThePageUrlIsTheCommittedOneWhileALoadIsPendingAndAfterItStops) {
  // The app page sends the main window to a foreign page, which then starts loading an app
  // page that takes its time, stops it, and changes its own URL with pushState.
  server().on(kAppHost, "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>location.href = 'https://example.com/foreign';</script>", "text/html");
  });
  serve("example.com", "/foreign", "pending.html");
  server().on(kAppHost, "/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.set_content("<p>late</p>", "text/html");
  });
  profile().mark_first_run_done();
  ShellOptions options = default_options();
  options.env["CORVANE_TEST_TRACE_PAGE_URLS"] = "1";
  ASSERT_TRUE(start_shell_with_window(options));

  // After the stop, the bridge judged the foreign page's calls by the foreign page.
  ASSERT_TRUE(wait_for("pending"));
  for (const std::string step : {"stopped", "pushed"}) {
    const auto report = wait_for(step);
    ASSERT_TRUE(report) << step;
    EXPECT_EQ(report->body.value("bridge", ""), "answered") << step;
  }
  EXPECT_TRUE(
      server().wait_for_request([](const RecordedRequest& r) { return r.path == "/slow"; }, kStepTimeout))
      << "the app page was never requested, so it was never pending";
  EXPECT_EQ(lines_after(last_shell().stderr_text(), "page url: main "),
            (std::vector<std::string>{"https://app.corvane.com/", "https://example.com/foreign",
                                      "https://example.com/pushed?x=1"}));
}

TEST_F(TrustE2ETest, OnlyTheUsersClicksOpenAnythingOutside) {
  const auto main = start_on("gestures.html");
  ASSERT_TRUE(main);
  // Without any input, a timer opened a foreign page and a frame went to a mail address.
  const auto unasked = wait_for("unasked");
  ASSERT_TRUE(unasked);
  EXPECT_TRUE(unasked->body.value("windowIsNull", false));

  // Real clicks: a mail link of the page (through the link-capture script's window.open)
  // and one in an embedded frame.
  click(*main, 150, 30);
  const auto first = launcher().wait_for_calls(1, kStepTimeout);
  ASSERT_TRUE(first) << "the clicked mail link was not handed to the system";
  click(*main, 550, 30);
  const auto calls = launcher().wait_for_calls(2, kStepTimeout);
  ASSERT_TRUE(calls) << "the clicked mail link in the frame was not handed to the system";
  // The attachment field never leaves the shell.
  EXPECT_EQ(*calls, (std::vector<std::vector<std::string>>{{"mailto:help@corvane.com?subject=Hi"},
                                                           {"mailto:frame@corvane.com"}}));
  for (const auto& request : server().requests()) EXPECT_NE(request.host, "foreign.example.com");

  // One line for the page load, naming scheme and host only.
  const auto refused = lines_after(last_shell().stderr_text(), "opener: refused to open ");
  ASSERT_EQ(refused.size(), 1u) << last_shell().stderr_text();
  EXPECT_TRUE(refused[0].rfind("https://foreign.example.com outside", 0) == 0 ||
              refused[0].rfind("mailto: outside", 0) == 0)
      << refused[0];
  EXPECT_EQ(launcher().calls().size(), 2u);
}

TEST_F(TrustE2ETest, BridgeCallsAreJudgedByTheCallingFrameAndBoundedInSize) {
  ASSERT_TRUE(start_on("transport.html"));
  const auto status = wait_for("status");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->body.contains("value")) << status->body.dump();

  // The same headers, key included: answered for the page, refused for a frame of another
  // origin.
  const auto by_hand = wait_for("by-hand");
  ASSERT_TRUE(by_hand);
  EXPECT_EQ(by_hand->body.value("status", 0), 200) << by_hand->body.dump();
  const auto from_frame = wait_for("from-frame");
  ASSERT_TRUE(from_frame);
  EXPECT_EQ(from_frame->body.value("status", 0), 400) << from_frame->body.dump();
  EXPECT_EQ(from_frame->body.value("body", ""),
            "\"Command wex_update_status not allowed from null: the calling frame is not the page of its "
            "webview\"");

  // Then the page sends a call with more than 64 MiB of arguments: refused with a message,
  // and the bridge goes on answering.
  const auto huge = wait_for("huge", 0, kStartTimeout);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->body.value("error", ""),
            "invalid args: the call's arguments are larger than the 64 MiB a call may carry");
  const auto after = wait_for("after-huge");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->body.contains("value")) << after->body.dump();
}

// The app page, a sign-in popup and then a frame of another origin inside the app page each
// send every kind of body to each of the shell's schemes, the bridge's with the call
// headers copied from a real call. Every request is answered, the shell stays up and the
// bridge goes on answering.
TEST_F(TrustE2ETest, NoRequestBodySentToTheShellsSchemesGoesUnansweredOrBringsItDown) {
  for (const char* host : {kAppHost, "accounts.google.com"}) {
    server().on(host, "/bodies.js", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(fixture("bodies.js"), "text/javascript");
    });
  }
  serve("accounts.google.com", "/o/oauth2/auth", "bodies.html");
  serve("accounts.google.com", "/frame", "bodies-frame.html");
  const auto main = start_on("bodies.html");
  ASSERT_TRUE(main);

  auto bodies_from = [&](const std::string& from) -> std::optional<nlohmann::json> {
    const auto report = server().wait_for_report(
        [&](const Report& r) { return is_kind(r, "bodies") && r.body.value("from", "") == from; },
        std::chrono::seconds(60));
    if (!report) return std::nullopt;
    return report->body;
  };
  const auto app = bodies_from("app");
  ASSERT_TRUE(app) << "the app page's requests did not all settle";
  click(*main, 150, 30);
  const auto popup = bodies_from("popup");
  ASSERT_TRUE(popup) << "the popup's requests did not all settle";
  const auto frame = bodies_from("frame");
  ASSERT_TRUE(frame) << "the frame's requests did not all settle";

  const std::string refused =
      "\"invalid call: the bridge takes calls as GET requests without a body, not POST requests\"";
  const std::vector<std::string> kinds = {"string", "arraybuffer",   "urlsearchparams", "blob",
                                          "file",   "formdata-file", "xhr-blob"};
  for (const auto* report : {&*app, &*frame, &*popup}) {
    const std::string from = report->value("from", "");
    const auto& results = report->at("results");
    for (const std::string target : {"local", "asset", "bridge"}) {
      for (const auto& kind : kinds) {
        SCOPED_TRACE(from + ": " + target + " " + kind);
        ASSERT_TRUE(results.contains(target + " " + kind));
        const auto& outcome = results.at(target + " " + kind);
        EXPECT_FALSE(outcome.contains("silent"));
        if (target == "bridge") {
          // The bridge refuses it from the method, before anything else of the call.
          EXPECT_EQ(outcome.value("status", 0), 400) << outcome.dump();
          EXPECT_EQ(outcome.value("body", ""), refused);
        } else {
          // A page of another origin cannot read the 405 of the shell's content schemes.
          EXPECT_TRUE(outcome.contains("error") || outcome.value("status", 0) == 405) << outcome.dump();
        }
      }
      // The engine refuses to upload a stream itself.
      SCOPED_TRACE(from + ": " + target + " stream");
      EXPECT_TRUE(results.at(target + " stream").contains("error")) << results.at(target + " stream").dump();
    }
  }
  for (const auto* report : {&*app, &*popup}) {
    EXPECT_EQ(report->at("after").dump(), R"({"state":"none","version":null})") << report->value("from", "");
  }
  EXPECT_TRUE(last_shell().running());
  EXPECT_TRUE(window_exists(*main));
}

TEST_F(TrustE2ETest, PopupsGoWhereTheRequestPutThemOnlyWhenItGaveBothCoordinates) {
  server().on("accounts.google.com", "/o/oauth2/auth", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<title>Identity provider</title><p>sign in</p>", "text/html");
  });
  const auto main = start_on("popups.html");
  ASSERT_TRUE(main);
  ASSERT_TRUE(wait_for("load"));

  // The client area of each popup, with the window manager's frame around it.
  auto open_popup = [&](int row) -> std::optional<Geometry> {
    const auto before = last_shell().windows();
    click(*main, 150, 30 + 80 * row);
    std::optional<WindowId> popup;
    poll_until(
        [&] {
          for (WindowId w : last_shell().windows()) {
            if (std::find(before.begin(), before.end(), w) == before.end() && window_title(w) == "Sign in") {
              popup = w;
            }
          }
          return popup.has_value();
        },
        kStepTimeout);
    if (!popup) return std::nullopt;
    auto geometry = wait_for_geometry(
        *popup, [](const Geometry& g) { return g.width == 520; }, kStepTimeout);
    request_close(*popup);
    return geometry;
  };
  const auto at_origin = open_popup(0);
  ASSERT_TRUE(at_origin) << "no popup for (0, 0)";
  EXPECT_LT(at_origin->x, 20) << "a request for (0, 0) was ignored";
  EXPECT_LT(at_origin->y, 60) << "a request for (0, 0) was ignored";
  const auto placed = open_popup(2);
  ASSERT_TRUE(placed);
  EXPECT_NEAR(placed->x, 640, 20);
  EXPECT_NEAR(placed->y, 360, 60);
  const auto only_left = open_popup(1);
  ASSERT_TRUE(only_left);
  EXPECT_GT(std::abs(only_left->x - 700), 20) << "a request with only `left` moved the popup";
}

}  // namespace
}  // namespace corvane::e2e
