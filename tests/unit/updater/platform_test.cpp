// Which package of a static feed each half of the universal macOS program takes: Apple
// silicon falls back to the x86_64 entries (the package is the same universal bundle), an
// Intel Mac never takes an aarch64 one.
#include "services/updater/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/updater/manifest.h"
#include "services/updater/updater.h"

namespace corvane::updater {
namespace {

// A static feed listing `keys`, each entry's URL ending in its own key.
Manifest feed_with(const std::vector<std::string>& keys) {
  nlohmann::json platforms = nlohmann::json::object();
  for (const auto& key : keys)
    platforms[key] = {{"url", "https://downloads.example/" + key + ".tar.gz"}, {"signature", "c2ln"}};
  return Manifest::parse({{"version", "1.0.4"}, {"platforms", platforms}}).value();
}

TEST(UpdaterPlatform, PackageChosenForEachMacArchitecture) {
  const std::vector<std::string> x86_64_only = {"darwin-x86_64-app", "darwin-x86_64"};
  const std::vector<std::string> aarch64_only = {"darwin-aarch64-app", "darwin-aarch64"};
  const std::vector<std::string> both = {"darwin-x86_64-app", "darwin-x86_64", "darwin-aarch64-app",
                                         "darwin-aarch64"};
  const std::string none_for_intel =
      "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the "
      "response "
      "`platforms` object";
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::string arch;
    std::string chosen;  // the key whose package is taken; empty: the check fails with `failure`
    std::string failure;
  } cases[] = {
      {"x86_64 feed, Intel", x86_64_only, "x86_64", "darwin-x86_64-app", ""},
      {"x86_64 feed, Apple silicon", x86_64_only, "aarch64", "darwin-x86_64-app", ""},
      {"x86_64 feed without -app, Apple silicon", {"darwin-x86_64"}, "aarch64", "darwin-x86_64", ""},
      {"aarch64 feed, Intel", aarch64_only, "x86_64", "", none_for_intel},
      {"aarch64 feed, Apple silicon", aarch64_only, "aarch64", "darwin-aarch64-app", ""},
      {"both, Intel", both, "x86_64", "darwin-x86_64-app", ""},
      {"both, Apple silicon", both, "aarch64", "darwin-aarch64-app", ""},
      {"Linux only, Apple silicon",
       {"linux-x86_64"},
       "aarch64",
       "",
       "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\", \"darwin-x86_64-app\", "
       "\"darwin-x86_64\"]` were found in the response `platforms` object"},
  };
  for (const auto& c : cases) {
    auto package = package_for(feed_with(c.keys), macos_platform(c.arch));
    if (c.chosen.empty()) {
      ASSERT_FALSE(package) << c.name;
      EXPECT_EQ(package.error().message, c.failure) << c.name;
    } else {
      ASSERT_TRUE(package) << c.name << ": " << package.error().message;
      EXPECT_EQ(package->url.href(), "https://downloads.example/" + c.chosen + ".tar.gz") << c.name;
    }
  }
}

TEST(UpdaterPlatform, ArchPlaceholderStaysTheRunningArchitecture) {
  auto endpoint = *url::Url::parse("https://feed.example/{{target}}/{{arch}}/latest.json");
  EXPECT_EQ(render_endpoint(endpoint, "1.0.3", macos_platform("aarch64")),
            "https://feed.example/darwin/aarch64/latest.json");
}

}  // namespace
}  // namespace corvane::updater
