// `make run` on a machine without a display: the demo script starts a virtual display, the
// local demo of the hosted app and the shell; the start page loads, its "Sign in" control
// opens the sign-in popup at its size, the popup's flow ends on the app, which closes it, and
// the app continues; Ctrl+C ends everything and leaves no scratch folder and no display
// behind.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/process.h"
#include "e2e/x11.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr milliseconds kStartTimeout{60000};
constexpr milliseconds kStepTimeout{20000};
// The centre of the "Sign in" control on the demo's start page: its third row (a header of
// 88px, 24px of padding, rows of 64px; the control column starts at 32px and is 220px wide).
constexpr int kSignInX = 32 + 110;
constexpr int kSignInY = 88 + 24 + 2 * 64 + 32;
// The centre of the sign-in page's "Continue" button (placed at 24,200, 220x40).
constexpr int kContinueX = 24 + 110;
constexpr int kContinueY = 200 + 20;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(out_);
    fs::create_directories(out_);
  }

  // Starts the demo as `make run` does, with no display in its environment.
  void start_demo() {
    ProcessOptions options;
    options.argv = {"bash", std::string(CORVANE_SOURCE_DIR) + "/scripts/run-demo.sh", CORVANE_BUILD_DIR};
    options.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.stdout_path = out_ / "demo.stdout";
    options.stderr_path = out_ / "demo.stderr";
    demo_ = Process::start(options);
  }

  // The first capture of `pattern` in what the demo printed, waiting up to `timeout`.
  std::optional<std::string> wait_for_output(const std::string& pattern, milliseconds timeout) {
    const std::regex re(pattern);
    std::optional<std::string> found;
    poll_until(
        [&] {
          std::smatch m;
          const std::string text = read_file(out_ / "demo.stdout");
          if (std::regex_search(text, m, re)) found = m.size() > 1 ? m[1].str() : m[0].str();
          return found.has_value() || !demo_.running();
        },
        timeout, milliseconds(100));
    return found;
  }

  // A visible window with this title of any process the demo started.
  std::optional<WindowId> wait_for_window_titled(const std::string& title, milliseconds timeout) {
    std::optional<WindowId> found;
    poll_until(
        [&] {
          for (pid_t pid : process_tree(demo_.pid())) {
            for (WindowId w : visible_windows_of(pid)) {
              if (window_title(w) == title) found = w;
            }
          }
          return found.has_value();
        },
        timeout, milliseconds(200));
    return found;
  }

  // Whether the screen shows the start page's header band in the window (it loads before
  // the engine has painted it).
  static bool header_painted(WindowId window) {
    const auto pixel =
        run_command({"import", "-window", std::to_string(window), "-crop", "1x1+700+40", "txt:-"});
    return pixel.out.find("srgb(31,59,115)") != std::string::npos;
  }

  void TearDown() override {
    if (HasFailure()) {
      screenshot(out_ / "failure.png");
      std::cerr << "demo stdout:\n"
                << read_file(out_ / "demo.stdout") << "demo stderr:\n"
                << read_file(out_ / "demo.stderr");
    }
    // As Ctrl+C would, so the demo clears its scratch folder also after a failure.
    if (demo_.running()) {
      ::kill(-demo_.pid(), SIGINT);
      demo_.wait_for_exit(kStepTimeout);
    }
    demo_.stop();
  }

  const fs::path out_ = fs::path(CORVANE_E2E_OUTPUT_DIR) / "DemoE2ETest";
  Process demo_;
};

TEST_F(DemoE2ETest, MakeRunShowsTheStartPageItsSignInPopupAndLeavesNothingBehind) {
  start_demo();
  const auto display = wait_for_output("started a virtual display (:[0-9]+)", kStepTimeout);
  ASSERT_TRUE(display) << "the demo did not start a virtual display";
  ::setenv("DISPLAY", display->c_str(), 1);
  const auto scratch = wait_for_output("scratch folder (\\S+)", kStepTimeout);
  ASSERT_TRUE(scratch);
  EXPECT_TRUE(fs::is_directory(*scratch));

  ASSERT_TRUE(wait_for_output("app\\.corvane\\.com: loaded / in the main window", kStartTimeout))
      << "the start page did not load";
  const auto main = wait_for_window_titled("Corvane", kStepTimeout);
  ASSERT_TRUE(main);
  // The start page as a user sees it, kept in the build tree.
  EXPECT_TRUE(poll_until([&] { return header_painted(*main); }, kStepTimeout, milliseconds(250)))
      << "the start page was not shown";
  EXPECT_TRUE(screenshot(out_ / "start-page.png"));

  click(*main, kSignInX, kSignInY);
  const auto popup = wait_for_window_titled("Sign in", kStepTimeout);
  ASSERT_TRUE(popup) << "no sign-in popup appeared";
  const auto size = wait_for_geometry(
      *popup, [](const Geometry& g) { return g.width == 520 && g.height == 680; }, kStepTimeout);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 520);
  EXPECT_EQ(size->height, 680);
  click(*popup, kContinueX, kContinueY);
  EXPECT_TRUE(poll_until([&] { return !window_exists(*popup); }, kStepTimeout)) << "the popup did not close";
  EXPECT_TRUE(wait_for_output(
      "app\\.corvane\\.com: loaded /\\?signed-in=demo%40corvane\\.com in the main window", kStepTimeout))
      << "the app did not continue in the main window";
  EXPECT_TRUE(window_exists(*main));

  // Ctrl+C in the terminal signals the whole foreground group.
  ::kill(-demo_.pid(), SIGINT);
  const auto ended = demo_.wait_for_exit(kStepTimeout);
  ASSERT_TRUE(ended) << "the demo did not end on Ctrl+C";
  EXPECT_TRUE(ended->exited && ended->code == 130) << "not reported as interrupted: " << ended->describe();
  EXPECT_FALSE(fs::exists(*scratch)) << "the scratch folder stayed";
  EXPECT_FALSE(fs::exists("/tmp/.X11-unix/X" + display->substr(1))) << "the virtual display stayed";
}

}  // namespace
}  // namespace corvane::e2e
