#include "services/updater/platform.h"

#include <utility>

namespace corvane::updater {

std::vector<std::string> PlatformFacts::platform_keys() const {
  return {target + "-" + arch + "-" + bundle_type, target + "-" + arch};
}

PlatformFacts linux_platform() { return {"linux", "x86_64", "appdir", kLinuxBundleMarker}; }

PlatformFacts macos_platform(std::string arch) { return {"darwin", std::move(arch), "app", ""}; }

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
