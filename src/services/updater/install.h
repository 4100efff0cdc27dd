#pragma once
// Putting a new application bundle in place of the installed one: unpack next to it, swap
// the two directories in one step, fall back to two moves, then to the same moves with
// administrator rights, and if all of that fails keep the old bundle reachable.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "services/updater/archive.h"
#include "services/updater/platform.h"

namespace corvane::updater {

inline constexpr std::string_view kNotSameDevice = "temp directory is not on the same mount point as the app";
inline constexpr std::string_view kPrivilegedMoveFailed = "Failed to move the new app into place";
inline constexpr std::string_view kPrivilegedCopyDiffers =
    "The update was not installed: the copy made with administrator rights differs from the verified package";

// A failure of a file-system call, with its errno so that a missing permission can be
// told from other causes.
struct OsError {
  int code = 0;
  std::string message;

  bool permission_denied() const;
};
using OsStatus = tl::expected<void, OsError>;

// The paths of the moves that may need administrator rights.
struct BundleMove {
  std::filesystem::path extracted;  // the new bundle, unpacked by the user
  std::filesystem::path installed;  // the install location
  std::filesystem::path parked;     // where the old bundle waits: <backup>/current_app
  // A fresh name next to the install location. The privileged step creates it as root
  // and does all its work inside: the new bundle is copied there (never followed through
  // a symbolic link), given to root with modes nobody else can write, and swapped in from
  // there; the old bundle waits there too. A bundle the user could still change is never
  // installed where other users run it.
  std::filesystem::path staging;
  // What the verified package holds, taken from its bytes while unpacking. The privileged
  // step checks its own copy against it (every path, kind, content digest and link text,
  // nothing more) and installs nothing when they differ: a change the user's processes
  // make to the unpacked folder before or during the copy never reaches the install.
  BundleContents contents;
};

// The file-system operations of the swap, behind one seam so that tests can make any of
// them fail. The defaults are the operating system's.
class FileOperations {
 public:
  virtual ~FileOperations() = default;
  // Atomic exchange of two existing paths (renameat2 RENAME_EXCHANGE, renamex_np RENAME_SWAP).
  virtual OsStatus exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  virtual OsStatus rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // The swap-or-moves again with administrator rights: this platform's privileged script,
  // run through run_as_administrator.
  virtual Status move_privileged(const BundleMove& move);
  // Runs `command` as root; the system asks the user. Its exit status, or -1 when it could
  // not be started or did not exit normally.
  virtual int run_as_administrator(const std::vector<std::string>& command);
  // Whether the program that asks for administrator rights is there to be started
  // (osascript on macOS, pkexec on the search path elsewhere).
  virtual bool administrator_prompt_available();
  // Sets the bundle's modification time to now ("touch"); the result is not used.
  virtual void touch(const std::filesystem::path& path);
};

// Single-quotes a path for the POSIX shell; a quote inside becomes '\''.
std::string shell_quote(std::string_view text);
// The script run as root on Linux: the staged copy for root:root, checked with
// `sha256sum`, then the two moves with rollback. It exits with 3 when the copy differs
// from the package.
std::string linux_privileged_script(const BundleMove& move);
// The script run with administrator rights on macOS: the staged copy for root:admin,
// checked with `shasum -a 256`, then a swap through the JavaScript scripting host, or the
// two moves with rollback when the swap fails. It exits with 3 when the copy differs from
// the package.
std::string macos_privileged_script(const BundleMove& move);
// The AppleScript statement that runs `script` with administrator privileges.
std::string applescript_for(std::string_view script);

struct InstallTarget {
  std::filesystem::path install_location;
  PlatformFacts platform;
  // The first candidate for the work location; the install location's parent is second.
  std::filesystem::path temp_dir;
  // The second place to rescue the old bundle to when its own folder cannot take it.
  std::optional<std::filesystem::path> home;
  std::shared_ptr<FileOperations> operations;
};

// Replaces the bundle at the install location with the bundle in `package` (already
// verified). On failure the old bundle is at the install location or, when that could
// not be restored, at a path the message names.
Status install_bundle(const InstallTarget& target, std::string_view package);

}  // namespace corvane::updater
