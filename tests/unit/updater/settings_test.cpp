#include "services/updater/settings.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "services/updater/manifest.h"
#include "services/updater/updater.h"

namespace corvane::updater {
namespace {

using nlohmann::json;

TEST(UpdaterSettings, KeysAliasesDefaultsAndFailures) {
  auto shipped =
      UpdaterSettings::from_json({{"endpoints", {"https://downloads.example/corvane-desktop/latest.json"}},
                                  {"pubkey", "key"},
                                  {"windows", {{"installMode", "passive"}}},
                                  {"unknown", 1}});
  ASSERT_TRUE(shipped) << shipped.error().message;
  EXPECT_EQ(shipped->endpoints.size(), 1u);
  EXPECT_FALSE(shipped->allow_downgrades || shipped->require_signed_version ||
               shipped->dangerous_accept_invalid_certs || shipped->dangerous_accept_invalid_hostnames ||
               shipped->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(shipped->windows);

  auto aliased = UpdaterSettings::from_json({{"pubkey", "k"},
                                             {"allow-downgrades", true},
                                             {"require-signed-version", true},
                                             {"dangerous-accept-invalid-certs", true},
                                             {"dangerousAcceptInvalidHostnames", true},
                                             {"dangerous-insecure-transport-protocol", true},
                                             {"endpoints", {"http://feed.example/x"}}});
  ASSERT_TRUE(aliased) << aliased.error().message;
  EXPECT_TRUE(aliased->allow_downgrades && aliased->require_signed_version &&
              aliased->dangerous_accept_invalid_certs && aliased->dangerous_accept_invalid_hostnames &&
              aliased->dangerous_insecure_transport_protocol);

  struct Case {
    json block;
    std::string expect;
  } failures[] = {
      {{{"endpoints", {"https://feed.example/x"}}}, "missing field `pubkey`"},
      {{{"pubkey", "k"}, {"endpoints", {"http://feed.example/x"}}}, std::string(kInsecureEndpoint)},
      {{{"pubkey", "k"}, {"endpoints", {"ftp://feed.example/x"}}}, std::string(kInsecureEndpoint)},
      {{{"pubkey", "k"}, {"allowDowngrades", "yes"}},
       "invalid type: string, expected a boolean for `allowDowngrades`"},
      {{{"pubkey", 5}}, "invalid type: number, expected a string for `pubkey`"},
      {{{"pubkey", "k"}, {"endpoints", "https://feed.example"}},
       "invalid type: string, expected a list of URLs for `endpoints`"},
  };
  for (const auto& c : failures) {
    auto parsed = UpdaterSettings::from_json(c.block);
    ASSERT_FALSE(parsed) << c.block.dump();
    EXPECT_EQ(parsed.error().message, c.expect);
  }
  auto relative = UpdaterSettings::from_json({{"pubkey", "k"}, {"endpoints", {"/latest.json"}}});
  EXPECT_FALSE(relative);
}

TEST(UpdaterEndpoints, PlaceholdersAndInstallLocation) {
  const auto platforms = {linux_platform(), macos_platform()};
  auto endpoint =
      *url::Url::parse("https://feed.example/{{target}}/{{arch}}/{{current_version}}?t={{bundle_type}}");
  std::vector<std::string> rendered;
  for (const auto& platform : platforms) rendered.push_back(render_endpoint(endpoint, "1.0.3+7", platform));
  EXPECT_EQ(rendered[0], "https://feed.example/linux/x86_64/1.0.3%2B7?t=appdir");
  EXPECT_EQ(rendered[1], "https://feed.example/darwin/x86_64/1.0.3%2B7?t=app");
  EXPECT_EQ(macos_platform().platform_keys(),
            (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
  EXPECT_EQ(macos_platform("aarch64").platform_keys(),
            (std::vector<std::string>{"darwin-aarch64-app", "darwin-aarch64", "darwin-x86_64-app",
                                      "darwin-x86_64"}));
  EXPECT_EQ(linux_platform().platform_keys(),
            (std::vector<std::string>{"linux-x86_64-appdir", "linux-x86_64"}));

  const corvane::testing::ScratchDir scratch("corvane-location-test");
  const auto& temp = scratch.path();
  auto mac = temp / "Corvane.app";
  std::filesystem::create_directories(mac / "Contents" / "MacOS");
  EXPECT_EQ(install_location_for(mac / "Contents" / "MacOS" / "Corvane").value(), mac);
  EXPECT_EQ(install_location_for(mac / "corvane").value(), mac);
  EXPECT_EQ(install_location_for(temp / "corvane-no-such-dir" / "x" / "corvane").error().message,
            kNoInstallPath);
}

TEST(Rfc3339, DateTimes) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"2024-05-01T12:30:00Z", true},
      {"2024-05-01t12:30:00.123456z", true},
      {"2024-02-29T00:00:00+02:00", true},
      {"2023-02-29T00:00:00Z", false},
      {"2024-05-01", false},
      {"2024-05-01T12:30:00", false},
      {"2024-13-01T00:00:00Z", false},
      {"2024-05-01T24:00:00Z", false},
      {"yesterday", false},
      {"2024-05-01T12:30:00+0200", false},
      {"2024-05-01T12:30:00.Z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(check_rfc3339(c.text)), c.valid) << c.text;
}

}  // namespace
}  // namespace corvane::updater
