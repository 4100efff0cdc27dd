#pragma once
// Writing a state file so that readers see either the old content or the new, never a
// partial file: a temporary file in the same directory, fsync, rename over the target,
// fsync of the directory.

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "base/result.h"

namespace corvane {

// Replaces `target` with `content`. The file gets `mode` (before the umask, as open(2)
// applies it). The directory must exist.
Status write_file_atomically(const std::filesystem::path& target, std::string_view content,
                             mode_t mode);

// Reads a whole file; the error names the path and the system's reason.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace corvane
