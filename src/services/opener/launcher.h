#pragma once
// Handing a target (a URL or a file path) to the system's open command.
//
//   macOS: /usr/bin/open -- <target>, or /usr/bin/open -a <program> -- <target>
//   Linux: xdg-open <target>; with a program: gio launch <desktop file> <target>
//
// Every argument is its own argv entry (no shell). xdg-open takes no "--", so on Linux a
// target that is not a URL is made an absolute path: no target can start with "-" and be
// read as an option. A program is the name of an installed application, never a path.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/result.h"

namespace corvane::opener {

struct LaunchCommand {
  std::string program;
  std::vector<std::string> args;  // after the program name
};

// Finds the desktop entry of an installed application by its id ("firefox" or
// "firefox.desktop"); nullopt when there is none.
using DesktopEntryLookup = std::function<std::optional<std::filesystem::path>(const std::string& id)>;

struct LauncherSettings {
  Platform platform = build_platform();
  // Replaces the open command (xdg-open, /usr/bin/open, gio) keeping the arguments; tests
  // point it at a recorder.
  std::optional<std::string> program_override;
  DesktopEntryLookup find_desktop_entry;
};

// The command that opens `target`, with `with` naming an application when given.
Result<LaunchCommand> launch_command(const LauncherSettings& settings, const std::string& target,
                                     const std::optional<std::string>& with);

// Runs the command with standard input, output and error on /dev/null and waits for it.
// A non-zero exit is "Launcher <program> failed with <status>".
Status run_and_wait(const LaunchCommand& command);

// Starts the command and returns at once; the child is reaped in the background and its
// outcome ignored. Fails only when it cannot be started.
Status run_detached(const LaunchCommand& command);

// The desktop entries of installed applications under the XDG data directories
// ($XDG_DATA_HOME or ~/.local/share, then $XDG_DATA_DIRS or /usr/local/share:/usr/share).
std::optional<std::filesystem::path> find_installed_desktop_entry(const std::string& id);

}  // namespace corvane::opener
