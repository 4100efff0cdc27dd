#pragma once
// Writing a state file so that readers see either the old content or the new, never a
// partial file: a temporary file in the same directory, fsync, rename over the target,
// fsync of the directory. The temporary file is named ".<target name>.<writer's pid>.XXXXXX",
// so that one left by a writer killed half-way can be told from a write in progress.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace corvane {

// Replaces `target` with `content`. The file gets `mode` (before the umask, as open(2)
// applies it). The directory must exist.
Status write_file_atomically(const std::filesystem::path& target, std::string_view content, mode_t mode);

// The writer's pid when `file_name` is the name of a temporary file for the target named
// `target_name`, nullopt for any other name.
std::optional<pid_t> temporary_file_writer(std::string_view file_name, std::string_view target_name);

// Removes the temporary files of `target` whose writer is no longer running, and no other
// file. Returns how many were removed.
size_t remove_abandoned_temporary_files(const std::filesystem::path& target);

// Reads a whole file; the error names the path and the system's reason.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace corvane
