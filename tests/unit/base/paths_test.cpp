/*
 * Checks which configuration and cache folders follow from a platform and a set of environment
 * values. Both are passed in as data, so the macOS and Linux rules run on either system and the
 * real environment plays no part. One parameterised test runs through the table of cases at the
 * end.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct DirCase {
  const char* name;
  Platform platform;
  // Filled by position in the table: first HOME, then the XDG config and cache folders, and as the
  // fifth value the home from the user database.
  PathEnvironment env;
  // nullopt means that no folder can be worked out, which differs from an empty path.
  std::optional<std::string> config;
  std::optional<std::string> cache;
};

class DirectoryRules : public ::testing::TestWithParam<DirCase> {};

TEST_P(DirectoryRules, ConfigAndCache) {
  const auto& c = GetParam();
  auto config = config_directory(c.platform, c.env, "com.corvane.desktop");
  auto cache = cache_directory(c.platform, c.env, "com.corvane.desktop");
  // Asserted before the values are compared: afterwards a present result guarantees that the
  // expected value is there to dereference.
  ASSERT_EQ(config.has_value(), c.config.has_value());
  ASSERT_EQ(cache.has_value(), c.cache.has_value());
  if (config) {
    EXPECT_EQ(config->string(), *c.config);
  }
  if (cache) {
    EXPECT_EQ(cache->string(), *c.cache);
  }
}

// Starts with a slash because it is appended straight to the base folder in each expected path.
const std::string kId = "/com.corvane.desktop";

// An empty HOME counts like an unset one, and both fall back to the user database. On Linux an
// absolute XDG path wins, while a relative or empty one is ignored. The two folders are decided
// separately: with just the XDG config path set and no home, config is found and cache is not.
INSTANTIATE_TEST_SUITE_P(
    BothPlatforms, DirectoryRules,
    ::testing::Values(
        DirCase{"MacHome",
                Platform::MacOS,
                {"/Users/ann", {}, {}, {}, "/pw/ann"},
                "/Users/ann/Library/Application Support" + kId,
                "/Users/ann/Library/Caches" + kId},
        DirCase{"MacHomeUnsetUsesUserDatabase",
                Platform::MacOS,
                {{}, {}, {}, {}, "/pw/ann"},
                "/pw/ann/Library/Application Support" + kId,
                "/pw/ann/Library/Caches" + kId},
        DirCase{"MacHomeEmptyUsesUserDatabase",
                Platform::MacOS,
                {"", {}, {}, {}, "/pw/ann"},
                "/pw/ann/Library/Application Support" + kId,
                "/pw/ann/Library/Caches" + kId},
        DirCase{"MacXdgIgnored",
                Platform::MacOS,
                {"/Users/ann", "/x/config", "/x/cache", {}, {}},
                "/Users/ann/Library/Application Support" + kId,
                "/Users/ann/Library/Caches" + kId},
        DirCase{"MacNoHomeAtAll", Platform::MacOS, {"", {}, {}, {}, {}}, std::nullopt, std::nullopt},
        DirCase{"LinuxDefaults",
                Platform::Linux,
                {"/home/ann", {}, {}, {}, {}},
                "/home/ann/.config" + kId,
                "/home/ann/.cache" + kId},
        DirCase{"LinuxAbsoluteXdg",
                Platform::Linux,
                {"/home/ann", "/x/config", "/x/cache", {}, {}},
                "/x/config" + kId,
                "/x/cache" + kId},
        DirCase{"LinuxRelativeXdgIgnored",
                Platform::Linux,
                {"/home/ann", "rel/config", "", {}, {}},
                "/home/ann/.config" + kId,
                "/home/ann/.cache" + kId},
        DirCase{"LinuxHomeUnsetUsesUserDatabase",
                Platform::Linux,
                {{}, {}, {}, {}, "/pw/ann"},
                "/pw/ann/.config" + kId,
                "/pw/ann/.cache" + kId},
        DirCase{"LinuxXdgWithoutHome",
                Platform::Linux,
                {{}, "/x/config", {}, {}, {}},
                "/x/config" + kId,
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
