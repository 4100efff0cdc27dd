// The macOS bundle's Info.plist and entitlements as the build generated them, parsed as
// property lists and compared key by key: macOS refuses camera and microphone access to an
// app whose Info.plist lacks the usage texts, and a signed app gets exactly the
// entitlements listed.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "bundle/plist_reader.h"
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
      {"LSMinimumSystemVersion", "11.0"},
      {"NSHighResolutionCapable", true},
      {"LSApplicationCategoryType", "public.app-category.business"},
      {"NSCameraUsageDescription", config.bundle.camera_usage},
      {"NSMicrophoneUsageDescription", config.bundle.microphone_usage},
  };
  EXPECT_EQ(read_generated(CORVANE_MACOS_OUT "/Corvane.app/Contents/Info.plist"), expected);
  EXPECT_NE(config.bundle.camera_usage.find("camera"), std::string::npos);
  EXPECT_NE(config.bundle.microphone_usage.find("microphone"), std::string::npos);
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
