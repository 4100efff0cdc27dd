/*
 * Probes the bundle's path, its volume and the user's permissions, then turns the findings into
 * success or one refusal sentence. inspect_install_place gathers the facts into an InstallPlace,
 * and check_install_place decides from that struct alone, without asking the system again.
 * Translocation is looked for in two ways, in the path text and through the macOS Security
 * framework, and either one is enough.
 */
#include "services/updater/install_place.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>
#endif

namespace corvane::updater {
namespace fs = std::filesystem;

namespace {

// Security's SecTranslocateIsTranslocatedURL (macOS 10.12), looked up at run time: it has
// no header in older SDKs, and a missing symbol leaves the path's own evidence.
bool system_says_translocated([[maybe_unused]] const fs::path& path) {
#ifdef __APPLE__
  using IsTranslocated = Boolean (*)(CFURLRef, bool*, CFErrorRef*);
  void* security = dlopen("/System/Library/Frameworks/Security.framework/Security", RTLD_LAZY | RTLD_LOCAL);
  if (security == nullptr) return false;
  auto is_translocated = reinterpret_cast<IsTranslocated>(dlsym(security, "SecTranslocateIsTranslocatedURL"));
  bool translocated = false;
  if (is_translocated != nullptr) {
    const std::string text = path.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                           reinterpret_cast<const UInt8*>(text.data()),
                                                           static_cast<CFIndex>(text.size()), true);
    if (url != nullptr) {
      // The return value tells whether the query worked, so a failed query counts as not
      // translocated whatever was written to the flag.
      if (!is_translocated(url, &translocated, nullptr)) translocated = false;
      CFRelease(url);
    }
  }
  dlclose(security);
  return translocated;
#else
  return false;
#endif
}

}  // namespace

// The order matters: a translocated copy is itself mounted read-only, so testing the volume first
// would blame a disk image.
Status check_install_place(const InstallPlace& place, const fs::path& install_location) {
  const std::string name = install_location.stem().string();
  const std::string move = "; move " + name + std::string(kMoveAdvice);
  if (place.translocated) {
    return fail("the system runs " + name + " from a temporary read-only copy, which cannot be updated" +
                move);
  }
  if (place.read_only_volume) {
    return fail(install_location.string() +
                " is on a read-only volume (an opened disk image?) and cannot be updated" + move);
  }
  if (!place.writable && !place.administrator_prompt) {
    return fail(install_location.string() +
                " cannot be updated: its folder is not writable and no administrator prompt is available" +
                move);
  }
  return {};
}

bool is_translocated_path(const fs::path& path) {
  return path.string().find("/AppTranslocation/") != std::string::npos;
}

InstallPlace inspect_install_place(const fs::path& install_location, FileOperations& operations) {
  InstallPlace place;
  place.translocated = is_translocated_path(install_location) || system_says_translocated(install_location);
  // The install renames the bundle within its folder and moves a new one in from outside.
  place.writable = true;
  // Renaming needs write access to the folder, and moving a directory to another parent needs it
  // on the directory too, so both are tested. A missing bundle gives ENOENT and leaves writable
  // true.
  for (const fs::path& path : {install_location.parent_path(), install_location}) {
    if (::access(path.c_str(), W_OK) == 0) continue;
    // Anything else (a bundle that is not there) is the install's to find out.
    if (errno == EROFS) place.read_only_volume = true;
    if (errno == EROFS || errno == EACCES || errno == EPERM) place.writable = false;
  }
  // Asked only when the place is not writable, so false beside a writable place means unasked, not
  // unavailable.
  place.administrator_prompt = !place.writable && operations.administrator_prompt_available();
  return place;
}

}  // namespace corvane::updater
