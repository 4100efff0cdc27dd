#pragma once
// Reading a desktop entry as a desktop does: keys with the key-file rules, and the Exec
// line split with the shell rules the desktop entry format borrows (GLib's own parsers).

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace corvane::testing {

// The value of a key of the [Desktop Entry] group, unescaped.
Result<std::string> desktop_entry_value(const std::filesystem::path& entry, const std::string& key);

// The command line the desktop starts for the entry, which takes no arguments: "%%" is
// the only field code it may hold.
Result<std::vector<std::string>> desktop_entry_command(const std::filesystem::path& entry);

}  // namespace corvane::testing
