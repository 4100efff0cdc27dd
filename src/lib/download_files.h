#pragma once
// A download's bytes on disk: written to a partial file next to where they land, and given
// their name only once complete, under a name nothing holds yet. No step replaces a file.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace corvane {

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

}  // namespace corvane
