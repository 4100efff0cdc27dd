#pragma once
// Whether the install could put a new bundle where the running one is, asked before a
// package is downloaded: a bundle opened from a disk image, or run by macOS from the
// randomized read-only copy it makes of an app that came out of a download
// (translocation), can never be replaced, and a pass that downloads and verifies a package
// only to fail at every quit helps nobody. The answer names the reason and tells the user
// where the app must go.

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "services/updater/install.h"

namespace corvane::updater {

// Ends every refusal, after "move <name>".
#ifdef __APPLE__
inline constexpr std::string_view kMoveAdvice = " to the Applications folder and open it from there";
#else
inline constexpr std::string_view kMoveAdvice = " to a folder you can write and start it from there";
#endif

struct InstallPlace {
  bool translocated = false;          // run from the system's randomized copy
  bool read_only_volume = false;      // the bundle's volume cannot be written at all
  bool writable = false;              // the user may replace the bundle in its folder
  bool administrator_prompt = false;  // the privileged move can be started
};

// Success when the install could replace the bundle at `install_location` (by itself or
// with administrator rights); otherwise the reason, with what the user can do about it.
Status check_install_place(const InstallPlace& place, const std::filesystem::path& install_location);

// A path below the mount point where macOS puts translocated apps.
bool is_translocated_path(const std::filesystem::path& path);

// What this system says about the bundle at `install_location`; `operations` tells
// whether the administrator prompt can be started.
InstallPlace inspect_install_place(const std::filesystem::path& install_location, FileOperations& operations);

}  // namespace corvane::updater
