#pragma once
// Unpacking an update package (a gzip-compressed tar of the application bundle).

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace corvane::updater {

// Unpacks `package` into the existing directory `destination`, dropping the first
// component of every entry's path (the bundle's own top directory) and of every hardlink
// target. Entries with absolute paths or ".." components are refused, and nothing is
// written through a symbolic link. Fails with the reader's or writer's message.
Status extract_bundle(std::string_view package, const std::filesystem::path& destination);

}  // namespace corvane::updater
