/*
 * Checks how a first launch swaps the main window's start URL for a configured page. The table
 * tests pass settings in memory to first_run_url and compare the address that comes out. The
 * fixture tests run apply_first_run on a temporary directory, then look at the URL left in the
 * window settings and at the marker file. Both depend on the same rule: the marker or a saved
 * window state means this is not the first launch.
 */
#include "lib/first_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "test_urls.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::app;
using testing::kApp;

// Replaces the whole desktop-web entry, so firstRun is the only setting in it. The value is raw
// JSON rather than a string so that a case can pass a wrong type such as 42.
AppConfig config_with_first_run(const nlohmann::json& first_run) {
  AppConfig config = build_app_config();
  config.plugins["desktop-web"] = nlohmann::json{{"firstRun", first_run}};
  return config;
}

TEST(FirstRunUrl, RebuildsTheQueryAndAppendsThePlatform) {
  struct Case {
    nlohmann::json first_run;
    std::string app_url;
    Platform platform;
    std::optional<std::string> expected;
  };
  const std::string login = "https://app.corvane.com/login";
  // The escaping case, piece by piece: %7e becomes %7E, the plus sign and %20 both become a plus
  // sign, the empty piece between the two ampersands disappears, and the bare c gains an equals
  // sign. The platform's pair goes before the fragment, not after it.
  const std::vector<Case> cases = {
      {login + "?utm_source=desktop&utm_campaign=corvane-desktop", kApp, Platform::MacOS,
       login + "?utm_source=desktop&utm_campaign=corvane-desktop&utm_medium=mac"},
      {login + "?utm_source=desktop&utm_campaign=corvane-desktop", kApp, Platform::Linux,
       login + "?utm_source=desktop&utm_campaign=corvane-desktop&utm_medium=linux"},
      // An existing pair stays; the platform's pair still comes last.
      {login + "?utm_medium=web", kApp, Platform::MacOS, login + "?utm_medium=web&utm_medium=mac"},
      {login, kApp, Platform::MacOS, login + "?utm_medium=mac"},
      {login + "?", kApp, Platform::MacOS, login + "?utm_medium=mac"},
      // Equivalent escapings come out in the canonical form; path and fragment stay.
      {login + "?a=%7e&b=x+y%20z&&c#top", kApp, Platform::MacOS,
       login + "?a=%7E&b=x+y+z&c=&utm_medium=mac#top"},
      // Any internal https page is accepted, a related host included.
      {"https://corvane.com/welcome", kApp, Platform::MacOS, "https://corvane.com/welcome?utm_medium=mac"},
      // Refused: not internal, not https, not a URL, not text, or no app at all.
      {"https://example.com/login", kApp, Platform::MacOS, std::nullopt},
      {"http://app.corvane.com/login", kApp, Platform::MacOS, std::nullopt},
      {"about:blank", kApp, Platform::MacOS, std::nullopt},
      {"/login", kApp, Platform::MacOS, std::nullopt},
      {42, kApp, Platform::MacOS, std::nullopt},
      {login, "", Platform::MacOS, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_run.dump());
    auto page = first_run_url(config_with_first_run(c.first_run), app(c.app_url), c.platform);
    // Both sides are optional strings, so a refusal compares equal to nullopt and an accepted page
    // is compared by its full text.
    EXPECT_EQ(page ? std::optional<std::string>(page->href()) : std::nullopt, c.expected);
  }
}

// Covers two levels of absence: the entry without firstRun, then no entry at all.
TEST(FirstRunUrl, MissingSettingsGiveNone) {
  AppConfig config = build_app_config();
  config.plugins["desktop-web"] = nlohmann::json::object();
  EXPECT_FALSE(first_run_url(config, app(kApp)));
  config.plugins.erase("desktop-web");
  EXPECT_FALSE(first_run_url(config, app(kApp)));
}

class FirstRunStep : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array, and root_
    // can be set only after the call.
    char pattern[] = "/tmp/corvane-first-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The path is only composed here. Tests that need the directory absent rely on that.
    dir_ = root_ / "config" / "com.corvane.desktop";
  }
  void TearDown() override { fs::remove_all(root_); }

  static void touch(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of the statement, so the text is written out
    // and the file closed before the code under test reads it.
    std::ofstream(path) << content;
  }
  static std::optional<std::string> content(const fs::path& path) {
    auto text = read_file(path);
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }

  fs::path root_;
  fs::path dir_;
  const std::string start_ = "https://app.corvane.com/";
  // Ends in linux because the fixture tests pass Platform::Linux themselves, which keeps the
  // expected address the same on whatever system runs them.
  const std::string first_run_ =
      "https://app.corvane.com/login?utm_source=desktop&utm_campaign=corvane-desktop&utm_medium=linux";
};

TEST_F(FirstRunStep, ShowsThePageOnlyWhenNeitherMarkerNorWindowStateExists) {
  struct Case {
    bool marker;
    bool window_state;
    bool first_run_page;
  };
  for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false},
                       Case{true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "marker " << c.marker << ", window state " << c.window_state);
    // Each pass leaves a marker behind, which would make the next pass look like a later launch.
    fs::remove_all(dir_);
    if (c.marker) touch(dir_ / ".first-run-done", "1");
    if (c.window_state) touch(dir_ / ".window-state.json", "{}");

    WindowSettings settings = *build_app_config().find_window("main");
    apply_first_run(settings, build_app_config(), app(kApp), dir_, Platform::Linux);

    EXPECT_EQ(settings.url, c.first_run_page ? first_run_ : start_);
    // Expected in all four passes. With only a window state present the page is not shown, yet the
    // marker is still written.
    EXPECT_EQ(content(dir_ / ".first-run-done"), "1");
  }
}

TEST_F(FirstRunStep, WritesTheMarkerEvenWithoutAUsablePage) {
  WindowSettings settings = *build_app_config().find_window("main");
  apply_first_run(settings, config_with_first_run("https://example.com/welcome"), app(kApp), dir_,
                  Platform::Linux);
  EXPECT_EQ(settings.url, start_);
  EXPECT_EQ(content(dir_ / ".first-run-done"), "1");
  // The next launch is not a first one any more.
  apply_first_run(settings, build_app_config(), app(kApp), dir_, Platform::Linux);
  // The config of this second call does have a usable page, so the marker from the first call is
  // what keeps start_ in place.
  EXPECT_EQ(settings.url, start_);
}

TEST_F(FirstRunStep, FailuresAreSilentAndNoDirectoryMeansNoStep) {
  WindowSettings settings = *build_app_config().find_window("main");
  apply_first_run(settings, build_app_config(), app(kApp), std::nullopt, Platform::Linux);
  EXPECT_EQ(settings.url, start_);

  // A file where the directory should be: nothing can be written, the page still shows.
  touch(root_ / "blocked", "");
  apply_first_run(settings, build_app_config(), app(kApp), root_ / "blocked" / "com.corvane.desktop",
                  Platform::Linux);
  EXPECT_EQ(settings.url, first_run_);
  // Looking below a regular file counts as not found for fs::exists, so this gives false instead
  // of throwing.
  EXPECT_FALSE(fs::exists(root_ / "blocked" / "com.corvane.desktop"));
}

}  // namespace
}  // namespace corvane
