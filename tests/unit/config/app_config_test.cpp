#include "config/app_config.h"

#include <gtest/gtest.h>

#include "config/window_icon.h"

namespace corvane {
namespace {

TEST(AppConfig, BuiltInIdentityAndMainWindow) {
  const AppConfig config = build_app_config();
  EXPECT_EQ(config.product_name, "Corvane");
  EXPECT_EQ(config.version, "1.0.3");
  EXPECT_EQ(config.identifier, "com.corvane.desktop");
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings* main = config.find_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->create);
  EXPECT_EQ(main->url, "https://app.corvane.com/");
  EXPECT_EQ(main->title, "Corvane");
  EXPECT_EQ(main->width, 1440);
  EXPECT_EQ(main->height, 900);
  EXPECT_EQ(main->min_width, 1000);
  EXPECT_EQ(main->min_height, 640);
  EXPECT_FALSE(main->max_width || main->max_height || main->x || main->y);
  EXPECT_FALSE(main->maximized || main->fullscreen || main->center || main->incognito);
  EXPECT_FALSE(main->drag_drop_enabled);
  EXPECT_EQ(main->background_color, (Color{255, 255, 255, 255}));
  EXPECT_EQ(config.find_window("Main"), nullptr);
  EXPECT_EQ(config.find_window("signin-0"), nullptr);
}

TEST(AppConfig, PluginSettingsHoldExactlyDesktopWebAndUpdater) {
  const AppConfig config = build_app_config();
  ASSERT_EQ(config.plugins.size(), 2u);
  ASSERT_NE(config.plugin("updater"), nullptr);
  EXPECT_EQ(config.plugin("http"), nullptr);
  const auto& updater = *config.plugin("updater");
  EXPECT_EQ(updater["endpoints"],
            nlohmann::json::array({"https://downloads.corvane.com/corvane-desktop/latest.json"}));
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(updater["windows"]["installMode"], "passive");
  EXPECT_EQ(config.first_run_candidate(),
            "https://app.corvane.com/login?utm_source=desktop&utm_campaign=corvane-desktop");
}

TEST(AppConfig, FirstRunCandidateNeedsAnObjectWithATextMember) {
  const std::vector<std::pair<nlohmann::json, bool>> cases = {
      {nlohmann::json{{"firstRun", "https://x/"}}, true}, {nlohmann::json{{"firstRun", 42}}, false},
      {nlohmann::json{{"firstRun", nullptr}}, false},     {nlohmann::json{{"other", "https://x/"}}, false},
      {nlohmann::json::array({"https://x/"}), false},     {nlohmann::json("https://x/"), false},
  };
  for (const auto& [entry, present] : cases) {
    AppConfig config = build_app_config();
    config.plugins["desktop-web"] = entry;
    EXPECT_EQ(config.first_run_candidate().has_value(), present) << entry.dump();
  }
  AppConfig config = build_app_config();
  config.plugins.erase("desktop-web");
  EXPECT_FALSE(config.first_run_candidate());
}

TEST(AppConfig, WindowIconIs1024SquareRgbaWithSmallerSizesOfTheSamePicture) {
  auto icon = window_icon_rgba();
  ASSERT_EQ(icon.size(), 4194304u);
  // The corners are transparent, the centre of the mark is opaque.
  EXPECT_EQ(icon[3], 0);
  size_t centre = (512 * 1024 + 300) * 4;
  EXPECT_EQ(icon[centre + 3], 255);

  // The small sizes are the same picture: transparent corner, opaque mark at the same spot.
  const auto small = window_icon_small_sizes();
  ASSERT_EQ(small.size(), 6u);
  for (const auto& image : small) {
    ASSERT_EQ(image.rgba.size(), static_cast<size_t>(image.size) * image.size * 4) << image.size;
    EXPECT_EQ(image.rgba[3], 0) << image.size;
    const size_t mark = (static_cast<size_t>(image.size) / 2 * image.size + image.size * 300 / 1024) * 4;
    EXPECT_EQ(image.rgba[mark + 3], 255) << image.size;
  }
  EXPECT_EQ(small.front().size, 256);
  EXPECT_EQ(small.back().size, 16);
}

}  // namespace
}  // namespace corvane
