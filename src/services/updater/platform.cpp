#include "services/updater/platform.h"

namespace corvane::updater {

std::vector<std::string> PlatformFacts::platform_keys() const {
  return {target + "-" + arch + "-" + bundle_type, target + "-" + arch};
}

PlatformFacts linux_platform() { return {"linux", "x86_64", "appdir", kLinuxBundleMarker}; }

PlatformFacts macos_platform() { return {"darwin", "x86_64", "app", ""}; }

const PlatformFacts& this_platform() {
#ifdef __APPLE__
  static const PlatformFacts facts = macos_platform();
#else
  static const PlatformFacts facts = linux_platform();
#endif
  return facts;
}

}  // namespace corvane::updater
