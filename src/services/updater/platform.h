#pragma once
// The platform facts the updater works with. Both sets exist in every build so that tests
// can use either; `this_platform()` is the one the program was built for.

#include <string>
#include <vector>

namespace corvane::updater {

struct PlatformFacts {
  std::string target;       // {{target}}
  std::string arch;         // {{arch}}
  std::string bundle_type;  // {{bundle_type}}
  // The installed bundle must hold this marker file to be replaced; empty when the bundle
  // is recognised by its shape alone (a macOS .app).
  std::string bundle_marker;

  // Platform keys tried in the static manifest form, most specific first.
  std::vector<std::string> platform_keys() const;
};

// The marker of a Linux application directory that the updater may replace.
inline constexpr const char* kLinuxBundleMarker = ".corvane-bundle";

PlatformFacts linux_platform();
// `arch` is "x86_64" or "aarch64"; the program is universal on macOS, and each of its two
// halves asks for its own architecture's keys.
PlatformFacts macos_platform(std::string arch = "x86_64");
const PlatformFacts& this_platform();

}  // namespace corvane::updater
