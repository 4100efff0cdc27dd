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
  // Other architectures whose packages run here too, asked for after this one's.
  std::vector<std::string> fallback_archs;

  // Platform keys tried in the static manifest form, most specific first: this
  // architecture's, then those of the fallback architectures.
  std::vector<std::string> platform_keys() const;
};

// The marker of a Linux application directory that the updater may replace.
inline constexpr const char* kLinuxBundleMarker = ".corvane-bundle";

PlatformFacts linux_platform();
// `arch` is "x86_64" or "aarch64"; the program is universal on macOS, and each of its two
// halves asks for its own architecture's keys first. Apple silicon then takes a package
// listed under x86_64, since every macOS package is the same universal bundle; an Intel
// Mac cannot run an aarch64 one.
PlatformFacts macos_platform(std::string arch = "x86_64");
const PlatformFacts& this_platform();

}  // namespace corvane::updater
