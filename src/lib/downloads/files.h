#pragma once
// A download's bytes on disk: written to a partial file next to where they land, and given
// their name only once complete, under a name nothing holds yet. No step replaces a file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace corvane::downloads {

// A free path for the partial file of a download named `name` in `folder`:
// ".<name>.<random>.part", hidden and unlikely to be taken. The folder is created when
// missing. The writer must create the file exclusively (O_EXCL), so that a path taken
// meanwhile fails the download instead of being written over.
Result<std::filesystem::path> partial_download_path(const std::filesystem::path& folder,
                                                    std::string_view name);

// Gives the complete partial file the first free name among `name`, "name (1)", ... in
// `folder` and returns the path. The move is atomic and refuses to replace: a file that
// appears under a name meanwhile is kept and the next name tried.
Result<std::filesystem::path> keep_download(const std::filesystem::path& partial,
                                            const std::filesystem::path& folder, std::string_view name);

// Removes what a failed or cancelled download left; nothing when there is nothing.
void discard_partial_download(const std::filesystem::path& partial);

// Whether `file_name` has the exact form partial_download_path() gives: ".<name>.<8 of
// a-z0-9>.part", where <name> is not empty and starts with no dot.
bool is_partial_download_name(std::string_view file_name);

// Removes from `folder` the partial files that is_stale_partial_download() calls left over
// (by their modification time, against `now`), and nothing else; returns how many.
// Nothing happens when the folder cannot be read.
size_t remove_stale_partial_downloads(const std::filesystem::path& folder,
                                      std::chrono::system_clock::time_point now);

// The bytes an unprivileged process may still write on the disk of `folder`, or of its
// nearest existing parent while it does not exist yet.
Result<uint64_t> free_space(const std::filesystem::path& folder);

}  // namespace corvane::downloads
