// The window state end to end: the main window comes back where and how the user left it,
// maximized included, and sign-in popups leave no trace in the window-state file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/environment.h"

// clang-format off
// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>
// clang-format on

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

// The start page: a button filling the top-left corner opens a Google sign-in window.
constexpr const char* kAppPage = R"html(<!doctype html>
<html><head><title>Corvane</title><script src="/__e2e/report.js"></script></head>
<body style="margin:0">
<button style="position:fixed;left:0;top:0;width:300px;height:200px"
  onclick="window.open('https://accounts.google.com/o/oauth2/auth?client_id=1', 'signin', 'width=520,height=680')">
Sign in</button>
</body></html>)html";

// This page loads the same report script as the start page, which lets the popup test wait for a
// load report from the accounts.google.com host.
constexpr const char* kSignInPage = R"(<!doctype html>
<html><head><title>Sign in</title><script src="/__e2e/report.js"></script></head>
<body>Choose an account</body></html>)";

// The window manager's maximize and restore, as the title bar's button does them.
void set_maximized(WindowId window, bool maximized) {
  // The helper opens its own connection to the display named by DISPLAY. The unique_ptr closes it
  // on each way out, including the early return of a failed assertion.
  std::unique_ptr<::Display, int (*)(::Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  // A fatal assertion in a helper ends only the helper, so the calling test goes on and fails
  // again at its own wait.
  ASSERT_TRUE(display) << "no X display";
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = maximized ? 1 : 0;  // add : remove
  // Both directions travel in one message, so the window manager changes them together.
  // is_maximized asks for both.
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display.get(), "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] =
      static_cast<long>(XInternAtom(display.get(), "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2;  // the request comes from the user
  // The request goes to the root window with the substructure masks, which is where a window
  // manager listens for it; the window it concerns is named inside the event.
  XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // XSendEvent only queues the message, and the flush sends it off. Nothing here waits for the
  // window manager to act, so callers poll for the new state or geometry.
  XFlush(display.get());
}

// Moves the window as a user dragging its title bar would (the window manager decides).
void move_window(WindowId window, int x, int y) {
  run_command(
      {"xdotool", "windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)},
      milliseconds(10000));
}

// A window that is maximized in one direction only does not count.
bool is_maximized(WindowId window) {
  const auto states = window_states(window);
  auto has = [&](const char* s) { return std::find(states.begin(), states.end(), s) != states.end(); };
  return has("MAXIMIZED_VERT") && has("MAXIMIZED_HORZ");
}

// There is no tolerance: a window that comes back shifted by even one pixel, for example by part
// of its frame, is a different geometry.
bool same(const Geometry& a, const Geometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// It takes the optional itself, so a failure message can print the outcome of a wait that found
// nothing. A 1040 by 720 window at x 260 and y 170 reads "1040x720 at 260,170".
std::string describe(const std::optional<Geometry>& g) {
  if (!g) return "no geometry";
  std::ostringstream out;
  out << g->width << "x" << g->height << " at " << g->x << "," << g->y;
  return out.str();
}

// A test here calls launch, changes windows with place, ends the shell with quit and only then
// reads state_file. The profile lives as long as the test, so a second launch starts from the
// state that the first shell saved.
class WindowStateE2ETest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function only, so the skip has to be checked
    // here before going on.
    if (IsSkipped()) return;
    server().on(kAppHost, "/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kAppPage, "text/html; charset=utf-8");
    });
    server().on("accounts.google.com", "/o/oauth2/auth", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kSignInPage, "text/html; charset=utf-8");
    });
  }

  // Starts the shell on the start page and waits for the page to load.
  std::optional<WindowId> launch() {
    profile().mark_first_run_done();
    // The count is taken before the start, so the wait below looks only at later reports. Without
    // it, the second launch of a test would be satisfied by the load report of the first.
    const size_t since = server().report_count();
    const auto window = start_shell_with_window(default_options());
    if (!window) return std::nullopt;
    const auto load = server().wait_for_report(
        [](const Report& r) { return r.host == kAppHost && r.body.value("kind", "") == "load"; },
        kStartTimeout, since);
    if (!load) {
      // ASSERT macros need a function that returns void, so the failure is recorded by hand and
      // the empty result lets the caller stop.
      ADD_FAILURE() << "the start page did not load";
      return std::nullopt;
    }
    return window;
  }

  // Closes the main window as the user does and waits for the shell to end.
  void quit(WindowId main) {
    // The wait for the exit is what makes state_file and a second launch meaningful: by then the
    // shell has finished its writing.
    request_close(main);
    const auto status = last_shell().wait_for_exit(kStepTimeout);
    ASSERT_TRUE(status) << "the shell still runs after its main window was closed";
  }

  nlohmann::json state_file() const {
    std::ifstream in(profile().config_dir() / ".window-state.json");
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a missing, empty or malformed file gives a discarded value. Its
    // is_object() is false, so the tests fail on their own assertion instead of on a parse error.
    return nlohmann::json::parse(text.str(), nullptr, false);
  }

  // Moves and resizes the window and waits until the window manager has done both.
  std::optional<Geometry> place(WindowId window, int x, int y, int width, int height) {
    move_window(window, x, y);
    resize_window(window, width, height);
    // This is read after both requests were made and serves only the failure message.
    const auto initial = window_geometry(window);
    // The wait is for the size alone. The position returned is the one the window manager gave the
    // window, so callers compare later geometry with this result and not with the numbers they
    // asked for.
    auto settled = wait_for_geometry(
        window, [&](const Geometry& g) { return g.width == width && g.height == height; }, kStepTimeout);
    if (!settled || settled->width != width || settled->height != height) {
      ADD_FAILURE() << "the window did not take its new size: " << describe(settled) << " (was "
                    << describe(initial) << ")";
      return std::nullopt;
    }
    return settled;
  }
};

TEST_F(WindowStateE2ETest, AMovedAndResizedMainWindowReopensInTheSamePlaceAndSize) {
  const auto main = launch();
  ASSERT_TRUE(main);
  const auto left = place(*main, 260, 170, 1040, 720);
  ASSERT_TRUE(left);
  quit(*main);

  const auto saved = state_file();
  ASSERT_TRUE(saved.is_object() && saved.contains("main")) << saved.dump();
  EXPECT_EQ(saved["main"]["width"], 1040);
  EXPECT_EQ(saved["main"]["height"], 720);
  EXPECT_EQ(saved["main"]["maximized"], false);

  const auto again = launch();
  ASSERT_TRUE(again);
  // The new window may be placed in steps after it appears, so the test waits for the match
  // instead of reading the geometry once.
  const auto back = wait_for_geometry(
      *again, [&](const Geometry& g) { return same(g, *left); }, kStepTimeout);
  EXPECT_TRUE(back && same(*back, *left))
      << "left at " << describe(left) << ", reopened at " << describe(back);
}

TEST_F(WindowStateE2ETest, AMaximizedMainWindowReopensMaximizedAndRestoresToItsEarlierPlace) {
  const auto main = launch();
  ASSERT_TRUE(main);
  // This is the normal geometry that the maximize must not overwrite in the saved state. It is
  // kept for the comparison at the end.
  const auto before = place(*main, 310, 220, 1120, 760);
  ASSERT_TRUE(before);
  set_maximized(*main, true);
  ASSERT_TRUE(poll_until([&] { return is_maximized(*main); }, kStepTimeout)) << "the window did not maximize";
  // The state flags and the new size can arrive separately. Waiting until the width has grown past
  // 1120 ensures that the shell quits with the window really enlarged, the case in which a wrong
  // size could be saved.
  ASSERT_TRUE(wait_for_geometry(
      *main, [&](const Geometry& g) { return g.width > before->width; }, kStepTimeout));
  quit(*main);

  const auto saved = state_file();
  ASSERT_TRUE(saved.is_object() && saved.contains("main")) << saved.dump();
  EXPECT_EQ(saved["main"]["maximized"], true);
  EXPECT_EQ(saved["main"]["width"], 1120) << "the size from before the maximize is kept";
  EXPECT_EQ(saved["main"]["height"], 760);
  EXPECT_EQ(saved["main"]["prev_x"], 310) << "the place from before the maximize is kept";
  EXPECT_EQ(saved["main"]["prev_y"], 220);

  const auto again = launch();
  ASSERT_TRUE(again);
  EXPECT_TRUE(poll_until([&] { return is_maximized(*again); }, kStepTimeout))
      << "the window opened unmaximized";
  // Unmaximizing the reopened window shows whether the saved normal geometry reached it: it must
  // go back to exactly what place returned, not to a default size.
  set_maximized(*again, false);
  const auto restored = wait_for_geometry(
      *again, [&](const Geometry& g) { return same(g, *before); }, kStepTimeout);
  EXPECT_TRUE(restored && same(*restored, *before))
      << "before the maximize " << describe(before) << ", after unmaximizing " << describe(restored);
}

TEST_F(WindowStateE2ETest, ASignInPopupMovedAndResizedLeavesNoTraceInTheFile) {
  const auto main = launch();
  ASSERT_TRUE(main);
  // The popup has no known id, so it is recognised below as the window that is not in this list.
  const auto before = last_shell().windows();
  const size_t since = server().report_count();
  // The point 100,80 lies inside the start page's button, which covers 300 by 200 pixels from the
  // top-left corner.
  click(*main, 100, 80);
  ASSERT_TRUE(server().wait_for_report(
      [](const Report& r) { return r.host == "accounts.google.com" && r.body.value("kind", "") == "load"; },
      kStepTimeout, since))
      << "the sign-in page did not load";
  std::optional<WindowId> popup;
  // The page's load report says nothing about the window list, so the search is repeated until a
  // new window shows up.
  ASSERT_TRUE(poll_until(
      [&] {
        for (WindowId w : last_shell().windows()) {
          if (std::find(before.begin(), before.end(), w) == before.end()) popup = w;
        }
        return popup.has_value();
      },
      kStepTimeout))
      << "no popup window appeared";
  // The place and the size differ from the 520 by 680 the page asked for, so the popup has a
  // changed geometry that a careless save would record.
  ASSERT_TRUE(place(*popup, 700, 90, 610, 590));
  request_close(*popup);
  // The popup has to be gone before the main window is closed; otherwise its end would be part of
  // the quit and its own close would go untested.
  ASSERT_TRUE(poll_until([&] { return !window_exists(*popup); }, kStepTimeout));
  quit(*main);

  const auto saved = state_file();
  ASSERT_TRUE(saved.is_object()) << saved.dump();
  std::vector<std::string> labels;
  for (const auto& [label, record] : saved.items()) labels.push_back(label);
  // Comparing the full list of labels catches an extra record under whatever name, and also a
  // missing record of the main window.
  EXPECT_EQ(labels, std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace corvane::e2e
