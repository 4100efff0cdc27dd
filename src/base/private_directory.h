#pragma once
// Folders of per-user state that only their owner may read or enter: they hold the web
// engine's cookie database, local storage and caches, and the shell's own state files.

#include <filesystem>

#include "base/result.h"

namespace corvane {

// Creates `directory`, and any missing folder above it, as a folder only its owner may
// enter (0700). Then takes the group and other bits away from `directory` and from every
// folder and file inside it that this user owns, so that an install made with looser
// modes becomes private too.
//
// Nothing outside `directory` is changed: symbolic links are never followed (a link in
// place of `directory` fails, one inside it is left alone), nor are other file systems
// mounted inside it entered, nor files changed that have a second name elsewhere.
Status make_private_directory(const std::filesystem::path& directory);

}  // namespace corvane
