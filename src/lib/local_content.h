#pragma once
// The shell's own URL schemes for content: its local pages (web-shell/) and local files.

#include <filesystem>

#include "shell/app.h"

namespace corvane {

// Serves the files below `root` as kLocalOrigin; "/" is index.html. Paths that leave the
// folder, and anything that is not a regular file, are answered 404.
shell::SchemeHandler local_page_handler(std::filesystem::path root);

// Serves a local file named by its absolute path (corvane-asset://localhost/<path>), only to
// the shell's own local pages: any other page (the hosted app among them) gets 403.
shell::SchemeHandler local_file_handler();

// The folder of the shell's local pages: "web-shell" next to the executable.
std::filesystem::path web_shell_directory();

}  // namespace corvane
