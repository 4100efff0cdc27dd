/*
 * Builds the description of the platform the program runs on and derives from it the keys under
 * which a manifest may list a matching package.
 */
#include "services/updater/platform.h"

#include <utility>

namespace corvane::updater {

std::vector<std::string> PlatformFacts::platform_keys() const {
  std::vector<std::string> archs{arch};
  archs.insert(archs.end(), fallback_archs.begin(), fallback_archs.end());
  std::vector<std::string> keys;
  // On Apple silicon the order is darwin-aarch64-app, darwin-aarch64, darwin-x86_64-app,
  // darwin-x86_64; the first key found wins, so the order is the preference.
  for (const auto& each : archs) {
    keys.push_back(target + "-" + each + "-" + bundle_type);
    keys.push_back(target + "-" + each);
  }
  return keys;
}

// The values follow the field order of PlatformFacts.
PlatformFacts linux_platform() { return {"linux", "x86_64", "appdir", kLinuxBundleMarker, {}}; }

PlatformFacts macos_platform(std::string arch) {
  std::vector<std::string> fallbacks;
  if (arch == "aarch64") fallbacks.push_back("x86_64");
  return {"darwin", std::move(arch), "app", "", std::move(fallbacks)};
}

const PlatformFacts& this_platform() {
#if defined(__APPLE__) && defined(__aarch64__)
  static const PlatformFacts facts = macos_platform("aarch64");
#elif defined(__APPLE__)
  static const PlatformFacts facts = macos_platform("x86_64");
#else
  static const PlatformFacts facts = linux_platform();
#endif
  return facts;
}

}  // namespace corvane::updater
