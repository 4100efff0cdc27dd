#pragma once
// Where a download lands and under which name. Pure decisions, the same on every platform:
// a name a page or server suggests is made safe to use as a file name in the download
// folder, and made unique there by numbering.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace corvane::downloads {

// The name a download is saved under: path separators become "_"; control characters
// (C0, DEL, C1) and the invisible marks that reorder text (which can disguise an extension)
// are dropped; leading dots and surrounding white space are trimmed; an over-long name is
// shortened keeping its extension; an empty result is "download".
std::string safe_download_name(std::string_view suggested);

// The name of the n-th alternative of a taken name: 0 is the name itself, then
// "report (1).csv", "report (2).csv", ... (before the last extension, if any).
std::string numbered_name(std::string_view name, unsigned n);

// XDG_DOWNLOAD_DIR from the text of user-dirs.dirs: "$HOME/..." or an absolute path.
// Nothing when it is unset, relative, or the home folder itself (which marks it disabled).
std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs,
                                                      const std::filesystem::path& home);

// The download folder: on Linux the XDG download folder when user-dirs.dirs names one,
// else ~/Downloads; on macOS ~/Downloads. `user_dirs` is the content of
// <config root>/user-dirs.dirs, when there is one.
std::optional<std::filesystem::path> download_directory(Platform platform, const PathEnvironment& env,
                                                        const std::optional<std::string>& user_dirs);

// download_directory() for the running process.
std::optional<std::filesystem::path> download_directory();

}  // namespace corvane::downloads
