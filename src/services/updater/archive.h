#pragma once
// Unpacking an update package (a gzip-compressed tar of the application bundle).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::updater {

// One thing the package puts in the bundle, as the package's bytes describe it.
struct BundleEntry {
  enum class Kind { File, Directory, Symlink };
  Kind kind = Kind::File;
  std::string sha256;  // File: the content's SHA-256 in lower-case hex
  std::string target;  // Symlink: the link's text
  bool operator==(const BundleEntry&) const = default;
};
// What an unpacked bundle holds, by path relative to its top directory ("lib/data.txt"):
// every file, directory and link, the directories that entries only imply included. A
// hardlink is a file with its target's content. A later entry of the same path replaces
// the earlier one.
using BundleContents = std::map<std::string, BundleEntry>;

// Unpacks `package` into the existing directory `destination`, dropping the first
// component of every entry's path (the bundle's own top directory) and of every hardlink
// target. Entries with absolute paths or ".." components are refused, and nothing is
// written through a symbolic link. Returns what was unpacked, taken from the package's
// bytes as they were written, never read back from the destination. Fails with the
// reader's or writer's message.
Result<BundleContents> extract_bundle(std::string_view package, const std::filesystem::path& destination);

}  // namespace corvane::updater
