#pragma once
// Writing an update package: a gzip-compressed tar of one bundle folder, with the folder's
// own name as the top directory of every entry. This is the form the updater unpacks
// (it drops that first component), and the Linux download is the same file.

#include <filesystem>

#include "base/result.h"

namespace corvane::release {

// Entries are written in name order with owner and group 0, no user or group names and
// fixed modes (folders and programs 0755, other files 0644), so that the same bundle
// gives the same package on any machine, whatever file mask it was built under. Symbolic
// links stay links.
Status write_package(const std::filesystem::path& bundle_dir, const std::filesystem::path& output);

}  // namespace corvane::release
