// The everyday controls end to end, with real keys and mouse buttons: a second start hands
// over to the first, find in page, zoom remembered across launches, printing, back and
// forward, and spelling suggestions.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

// Text to find, a link to a second page, a textarea with misspelt words; reports each
// pageshow (a page brought back from the back-forward cache shows without loading), each
// change of its CSS viewport's width (a zoom: the engine's devicePixelRatio stays 1) and
// each change of the selection (a found match is selected).
constexpr const char* kFirstPage = R"html(<!doctype html>
<html><head><title>Corvane</title><script src="/__e2e/report.js"></script></head>
<body style="margin:0">
<a id="next" href="/second" style="position:fixed;left:0;top:0;width:200px;height:100px;display:block">Second</a>
<p style="margin-top:120px">An apple a day. Apples, APPLE pie, pineapple.</p>
<textarea id="words" spellcheck="true" style="position:fixed;left:0;top:300px;width:600px;height:100px;font-size:24px">
Ths sentense is mispelt</textarea>
<button onclick="window.print()" style="position:fixed;left:0;top:450px;width:200px;height:80px">Print</button>
<button onclick="window.open('https://accounts.google.com/o/oauth2/auth', 'signin', 'width=520,height=680')"
  style="position:fixed;left:300px;top:450px;width:200px;height:80px">Sign in</button>
<script>
  addEventListener("pageshow", () => e2eReport("shown", {path: location.pathname}));
  let width = innerWidth;
  setInterval(() => {
    if (innerWidth === width) return;
    width = innerWidth;
    e2eReport("zoomed", {innerWidth: width});
  }, 100);
  document.addEventListener("selectionchange", () => {
    const text = String(getSelection());
    if (text) e2eReport("selection", {text: text});
  });
</script>
</body></html>)html";

constexpr const char* kSecondPage = R"html(<!doctype html>
<html><head><title>Corvane</title><script src="/__e2e/report.js"></script></head>
<body><p>Second page</p>
<script>addEventListener("pageshow", () => e2eReport("shown", {path: location.pathname}));</script>
</body></html>)html";

// Each test calls `launch`, notes the report count, acts with real input, and then waits for a
// page report newer than that count or for a trace line on the shell's standard error.
class ControlsE2ETest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so it has to be asked for
    // here before the server is used.
    if (IsSkipped()) return;
    server().on(kAppHost, "/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kFirstPage, "text/html; charset=utf-8");
    });
    server().on(kAppHost, "/second", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kSecondPage, "text/html; charset=utf-8");
    });
    // Answers for the popup that the first page's Sign in button opens; the title "Sign in" is
    // what the popup test waits for.
    server().on("accounts.google.com", "/o/oauth2/auth", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>Sign in</title><p>Choose an account</p>",
                      "text/html; charset=utf-8");
    });
  }

  ShellOptions options() const {
    ShellOptions o = default_options();
    o.env["CORVANE_TEST_TRACE_CONTROLS"] = "1";
    return o;
  }

  // Starts the shell on the first page and waits for it to load.
  std::optional<WindowId> launch(const ShellOptions& o) {
    profile().mark_first_run_done();
    // Counted before the start, so that a test launching twice waits for the second launch's load
    // and is not answered by the first one's.
    const size_t since = server().report_count();
    const auto window = start_shell_with_window(o);
    if (!window) return std::nullopt;
    load_ = server().wait_for_report([](const Report& r) { return kind(r) == "load"; }, kStartTimeout, since);
    if (!load_) {
      ADD_FAILURE() << "the first page did not load";
      return std::nullopt;
    }
    return window;
  }

  static std::string kind(const Report& r) { return r.body.value("kind", ""); }

  // Waits for `line` on the last shell's standard error, `times` times in all.
  bool wait_for_line(const std::string& line, size_t times = 1) {
    // Rereads the whole output in each poll and counts full lines only: the match must start the
    // text or follow a newline, and end in one. "controls: find bar: 1 of 4" is therefore not
    // found in "controls: find bar: 1 of 40".
    const bool seen = poll_until(
        [&] {
          const std::string text = last_shell().stderr_text();
          size_t count = 0;
          for (size_t at = text.find(line + "\n"); at != std::string::npos;
               at = text.find(line + "\n", at + 1)) {
            if (at == 0 || text[at - 1] == '\n') ++count;
          }
          // The count runs over the shell's whole output, not from the moment of the call. To wait
          // for a line that was already printed once, pass 2.
          return count >= times;
        },
        kStepTimeout);
    if (!seen)
      ADD_FAILURE() << "no line `" << line << "` (" << times << "x) in:\n" << last_shell().stderr_text();
    return seen;
  }

  std::optional<Report> wait_for_shown(const std::string& path, size_t since) {
    return server().wait_for_report(
        [&](const Report& r) { return kind(r) == "shown" && r.body.value("path", "") == path; }, kStepTimeout,
        since);
  }

  // The load report of the latest `launch`; the zoom test reads the page's `innerWidth` from it.
  std::optional<Report> load_;
};

TEST_F(ControlsE2ETest, ASecondStartRaisesTheFirstAndExitsAtOnce) {
  const auto main = launch(options());
  ASSERT_TRUE(main);
  // Taken before the second start, so the checks at the end still address the first process.
  Shell& first = last_shell();
  run_command({"xdotool", "windowminimize", "--sync", std::to_string(*main)});
  // The window has to be seen as hidden first, otherwise the later check that it is no longer
  // hidden would pass without anything being raised.
  ASSERT_TRUE(
      poll_until([&] { return std::ranges::count(window_states(*main), "HIDDEN") == 1; }, kStepTimeout));

  Shell& second = start_shell(options());
  const auto status = second.wait_for_exit(kStepTimeout);
  ASSERT_TRUE(status) << "the second start still runs";
  // Handing over counts as success: exit code 0 and nothing at all on standard error, even with
  // the controls trace variable set.
  EXPECT_EQ(status->code, 0) << second.stderr_text();
  EXPECT_TRUE(second.stderr_text().empty()) << second.stderr_text();
  EXPECT_TRUE(
      poll_until([&] { return std::ranges::count(window_states(*main), "HIDDEN") == 0; }, kStepTimeout))
      << "the first shell's main window stayed minimized";
  EXPECT_TRUE(first.running());
  // The second start must raise the existing window, not add another to the first process.
  EXPECT_EQ(visible_windows_of(first.pid()).size(), 1u);
}

TEST_F(ControlsE2ETest, ASecondStartReopensTheMainWindowClosedWhileAPopupKeptTheShellRunning) {
  const auto main = launch(options());
  ASSERT_TRUE(main);
  Shell& first = last_shell();
  click(*main, 400, 490);  // the page's Sign in button opens a popup
  ASSERT_TRUE(first.wait_for_window("Sign in", kStepTimeout));
  request_close(*main);
  // The old window must be gone before the second start; while it still existed, the wait for the
  // title "Corvane" could be met by it. The open popup is what keeps the process alive meanwhile.
  ASSERT_TRUE(poll_until([&] { return !window_exists(*main); }, kStepTimeout));
  ASSERT_TRUE(first.running());

  Shell& second = start_shell(options());
  const auto status = second.wait_for_exit(kStepTimeout);
  ASSERT_TRUE(status) << "the second start still runs";
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(first.wait_for_window("Corvane", kStepTimeout)) << "no main window came back";
}

TEST_F(ControlsE2ETest, FindCountsMatchesStepsThroughThemAndClosesWithEscape) {
  const auto main = launch(options());
  ASSERT_TRUE(main);
  const size_t since = server().report_count();
  press_keys(*main, "ctrl+f");
  type_text(*main, "apple");
  // The four matches are "apple", "Apples", "APPLE" and "pineapple": the search ignores case and
  // finds parts of words.
  ASSERT_TRUE(wait_for_line("controls: find bar: 1 of 4"));
  const auto selected =
      server().wait_for_report([](const Report& r) { return kind(r) == "selection"; }, kStepTimeout, since);
  ASSERT_TRUE(selected) << "the first match was not selected in the page";
  EXPECT_EQ(selected->body.value("text", ""), "apple");

  press_keys(*main, "Return");
  EXPECT_TRUE(wait_for_line("controls: find bar: 2 of 4"));
  press_keys(*main, "ctrl+g");
  EXPECT_TRUE(wait_for_line("controls: find bar: 3 of 4"));
  press_keys(*main, "shift+Return");
  // Stepping back from 3 prints "2 of 4" for the second time, so two occurrences are required;
  // with one, the line from the Return key above would do.
  EXPECT_TRUE(wait_for_line("controls: find bar: 2 of 4", 2));
  // Two steps back from match 2 go to 1 and then wrap round to the last, 4.
  press_keys(*main, "ctrl+shift+g");
  press_keys(*main, "ctrl+shift+g");
  EXPECT_TRUE(wait_for_line("controls: find bar: 4 of 4"));

  type_text(*main, "x");  // "applex"
  EXPECT_TRUE(wait_for_line("controls: find bar: No matches"));
  press_keys(*main, "Escape");
  EXPECT_TRUE(wait_for_line("controls: find bar closed"));
}

TEST_F(ControlsE2ETest, ZoomStepsWithKeysAndTheWheelAndTheLevelSurvivesARestart) {
  auto main = launch(options());
  ASSERT_TRUE(main);
  // The width at the starting zoom is the reference for every ratio below, including the one after
  // the restart.
  const double width = load_->body.value("innerWidth", 0.0);
  ASSERT_GT(width, 0);

  // The page's CSS viewport is the window's width over the zoom level.
  auto zoomed_to = [&](double level, size_t since) {
    return server().wait_for_report(
        [&](const Report& r) {
          // The page reports whole pixels, so the ratio is slightly off: a width of 1200 at 1.1
          // becomes about 1091, which gives 1.0999. The tolerance of 0.01 absorbs that and still
          // keeps 1.1 and 1.25 apart.
          return kind(r) == "zoomed" && std::abs(width / r.body.value("innerWidth", 1.0) - level) < 0.01;
        },
        kStepTimeout, since);
  };
  // The mark is renewed before each step because the levels 1.1 and 1.25 come up more than once,
  // and an older report would satisfy a later wait.
  size_t since = server().report_count();
  press_keys(*main, "ctrl+equal");
  ASSERT_TRUE(zoomed_to(1.1, since)) << last_shell().stderr_text();
  since = server().report_count();
  press_keys(*main, "ctrl+plus");
  EXPECT_TRUE(zoomed_to(1.25, since));
  since = server().report_count();
  press_keys(*main, "ctrl+minus");
  EXPECT_TRUE(zoomed_to(1.1, since));
  since = server().report_count();
  // Button 4 is the wheel turned up. This click also leaves the pointer over the page, where the
  // xdotool command below, which names no window, turns the wheel again.
  click(*main, 700, 200, 4);  // without Ctrl the wheel scrolls, and zooms nothing
  run_command({"xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
  EXPECT_TRUE(zoomed_to(1.25, since));
  // Had the plain turn zoomed as well, the two turns would have gone from 110% through 125% to
  // 150%. The 125% report alone cannot rule that out, so the trace is searched for the next level.
  EXPECT_EQ(last_shell().stderr_text().find("controls: zoom 150%"), std::string::npos)
      << "the plain wheel zoomed";
  since = server().report_count();
  press_keys(*main, "ctrl+0");
  EXPECT_TRUE(zoomed_to(1.0, since));
  since = server().report_count();
  // Leaves a level other than 1.0, so that the restart below can tell a remembered zoom from the
  // default.
  press_keys(*main, "ctrl+plus");
  ASSERT_TRUE(zoomed_to(1.1, since));

  request_close(*main);
  // The file is read only after the process has ended, so a save made during shutdown is included.
  ASSERT_TRUE(last_shell().wait_for_exit(kStepTimeout));
  std::ifstream in(profile().config_dir() / ".zoom.json");
  std::stringstream text;
  text << in.rdbuf();
  // Compares the exact text, so the number must be written in its short form, without binary
  // rounding digits.
  EXPECT_EQ(text.str(), R"({"zoom":1.1})");

  main = launch(options());
  ASSERT_TRUE(main);
  // `launch` has replaced `load_`, while `width` still comes from the first run. The ratio is the
  // zoom level only if the second window opens at the same width as the first.
  EXPECT_NEAR(width / load_->body.value("innerWidth", 1.0), 1.1, 0.01);
}

// Ctrl+P prints the page; the page's own print() goes to the bridge's print command, which
// no page is granted, so a page cannot open the print dialog by itself.
TEST_F(ControlsE2ETest, CtrlPPrintsThePageAndThePagesPrintIsRefused) {
  const std::filesystem::path pdf = env().test_output_dir() / "printed.pdf";
  ShellOptions o = options();
  o.env["CORVANE_TEST_PRINT_FILE"] = pdf.string();
  const auto main = launch(o);
  ASSERT_TRUE(main);
  // Polls for the first four bytes because the file may not exist yet or may still be shorter; a
  // read that comes up short counts as not printed and is tried again.
  auto printed = [&] {
    return poll_until(
        [&] {
          std::ifstream in(pdf, std::ios::binary);
          std::string head(4, '\0');
          return in.read(head.data(), 4) && head == "%PDF";
        },
        kStepTimeout);
  };
  // Counts the message wherever it starts, without asking for a full line, so text following it on
  // the same line does not matter.
  auto prints = [&] {
    const std::string text = last_shell().stderr_text();
    size_t count = 0;
    for (size_t at = text.find("controls: printed to a file"); at != std::string::npos;
         at = text.find("controls: printed to a file", at + 1))
      ++count;
    return count;
  };

  // The page's button is pressed before Ctrl+P. If its print() did get through, it would add a
  // second message to the one expected from the key.
  click(*main, 100, 490);  // the page's Print button: window.print()
  press_keys(*main, "ctrl+p");
  EXPECT_TRUE(wait_for_line("controls: printed to a file"));
  EXPECT_TRUE(printed());
  // Leaves time for a second print to appear, since the wait above already ends at the first
  // message.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(prints(), 1u) << "the page's print() opened the print path";
}

TEST_F(ControlsE2ETest, AltArrowsAndTheMouseButtonsGoBackAndForward) {
  const auto main = launch(options());
  ASSERT_TRUE(main);
  size_t since = server().report_count();
  click(*main, 100, 50);  // the link to the second page
  // Waiting here makes sure the second page is in the history before the first step back.
  ASSERT_TRUE(wait_for_shown("/second", since));

  // Both paths are shown repeatedly in this test, so each step takes a new mark; otherwise an
  // earlier visit to the same path would pass for this one.
  since = server().report_count();
  press_keys(*main, "alt+Left");
  EXPECT_TRUE(wait_for_shown("/", since)) << "Alt+Left did not go back";
  since = server().report_count();
  press_keys(*main, "alt+Right");
  EXPECT_TRUE(wait_for_shown("/second", since)) << "Alt+Right did not go forward";
  since = server().report_count();
  // Buttons 8 and 9 are the usual X11 numbers for a mouse's back and forward buttons.
  click(*main, 400, 400, 8);
  EXPECT_TRUE(wait_for_shown("/", since)) << "the back button did not go back";
  since = server().report_count();
  click(*main, 400, 400, 9);
  EXPECT_TRUE(wait_for_shown("/second", since)) << "the forward button did not go forward";
}

TEST_F(ControlsE2ETest, AMisspeltWordInATextareaGetsSuggestions) {
  ShellOptions o = options();
  // Sets both variables so that the run does not inherit another language from the machine; in
  // gettext's lookup LANGUAGE takes precedence over LANG.
  o.env["LANG"] = "en_US.UTF-8";
  o.env["LANGUAGE"] = "en_US";
  const auto main = launch(o);
  ASSERT_TRUE(main);
  click(*main, 300, 335);  // into the textarea: it is checked once edited or focused
  // Moves the caret behind the last word, so the space typed next edits the field and ends
  // "mispelt" without changing it.
  press_keys(*main, "ctrl+End");
  type_text(*main, " ");
  // "mispelt", the textarea's last word, sits near the end of its first line.
  click(*main, 250, 320, 3);
  // Waits for the label alone, which is enough to show that the menu was built; whether anything
  // follows the label is checked below.
  ASSERT_TRUE(poll_until(
      [&] {
        return last_shell().stderr_text().find("controls: context menu: spelling suggestions: ") !=
               std::string::npos;
      },
      kStepTimeout))
      << last_shell().stderr_text();
  // Closes the context menu, which the right click left open.
  press_keys(*main, "Escape");
  const std::string text = last_shell().stderr_text();
  const size_t at = text.find("controls: context menu: spelling suggestions: ");
  // Cuts out the one line, from the label to its newline. If the newline has not arrived yet, the
  // length is larger than what remains and substr stops at the end of the text. The wait above
  // guarantees that `at` is a real position.
  const std::string line = text.substr(at, text.find('\n', at) - at);
  // A line equal to the bare label means that the menu listed no word after it.
  EXPECT_NE(line, "controls: context menu: spelling suggestions: ") << "no suggestion offered";
}

}  // namespace
}  // namespace corvane::e2e
