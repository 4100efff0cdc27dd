// The macOS bundle's Info.plist and entitlements as the build generated them, parsed as
// property lists and compared key by key: macOS refuses camera and microphone access to an
// app whose Info.plist lacks the usage texts, and a signed app gets exactly the
// entitlements listed.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "bundle/bundle_values.h"
#include "bundle/plist_reader.h"
#include "bundle/template_fill.h"
#include "config/app_config.h"

namespace corvane::bundle {
namespace {

PlistDict read_generated(const std::filesystem::path& path) {
  auto text = read_file(path);
  EXPECT_TRUE(text) << text.error().message;
  if (!text) return {};
  auto dict = read_plist_dict(*text);
  EXPECT_TRUE(dict) << path << ": " << dict.error().message;
  return dict ? *dict : PlistDict{};
}

TEST(MacosBundleMetadata, InfoPlistHoldsEveryKeyTheAppNeeds) {
  const AppConfig config = build_app_config();
  const PlistDict expected = {
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleIdentifier", "com.corvane.desktop"},
      {"CFBundleName", "Corvane"},
      {"CFBundleDisplayName", "Corvane"},
      {"CFBundleShortVersionString", CORVANE_PROJECT_VERSION},
      {"CFBundleVersion", CORVANE_PROJECT_VERSION},
      {"CFBundleExecutable", "corvane-desktop"},
      {"CFBundleIconFile", "icon"},
      {"CFBundlePackageType", "APPL"},
      // The build's deployment target, the one place the minimum is written.
      {"LSMinimumSystemVersion", CORVANE_MACOS_DEPLOYMENT_TARGET},
      {"NSHighResolutionCapable", true},
      {"LSApplicationCategoryType", "public.app-category.business"},
      {"NSCameraUsageDescription", config.bundle.camera_usage},
      {"NSMicrophoneUsageDescription", config.bundle.microphone_usage},
  };
  EXPECT_EQ(read_generated(CORVANE_MACOS_OUT "/Corvane.app/Contents/Info.plist"), expected);
  EXPECT_NE(config.bundle.camera_usage.find("camera"), std::string::npos);
  EXPECT_NE(config.bundle.microphone_usage.find("microphone"), std::string::npos);
}

// macOS reads CFBundleVersion as numbers and dots only; the version people see keeps its
// pre-release and build parts.
TEST(MacosBundleMetadata, BundleVersionIsTheNumericPartOfTheVersion) {
  auto info_template = read_file(CORVANE_SOURCE_DIR "/packaging/macos/Info.plist.in");
  ASSERT_TRUE(info_template) << info_template.error().message;
  const struct {
    std::string version;
    std::string bundle_version;
  } cases[] = {
      {"1.2.3", "1.2.3"},
      {"1.2.3-beta.1", "1.2.3"},
      {"1.2.3+7", "1.2.3"},
      {"10.20.30-rc.1+build-5", "10.20.30"},
  };
  for (const auto& c : cases) {
    AppConfig config = build_app_config();
    config.version = c.version;
    TemplateValues values = bundle_values(config, "2026-01-01");
    values["PROGRAM"] = {"corvane-desktop"};  // given by the build
    auto filled = fill_template(*info_template, values, TemplateFormat::Xml);
    ASSERT_TRUE(filled) << filled.error().message;
    auto dict = read_plist_dict(*filled);
    ASSERT_TRUE(dict) << dict.error().message;
    EXPECT_EQ(dict->at("CFBundleVersion"), PlistValue{c.bundle_version}) << c.version;
    EXPECT_EQ(dict->at("CFBundleShortVersionString"), PlistValue{c.version}) << c.version;
  }
}

TEST(MacosBundleMetadata, EntitlementsAreTheTwoDevicesAndNoSandbox) {
  const PlistDict expected = {
      {"com.apple.security.device.audio-input", true},
      {"com.apple.security.device.camera", true},
  };
  EXPECT_EQ(read_generated(CORVANE_MACOS_OUT "/Corvane.entitlements"), expected);
}

}  // namespace
}  // namespace corvane::bundle
