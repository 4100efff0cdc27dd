#pragma once
// What the demo prints on the terminal about what happened in the shell: the pages' own
// lines and what the shell handed to the system. Pages and URLs are outside input, so
// nothing of theirs reaches the terminal with control characters in it.

#include <string>
#include <vector>

namespace corvane::demo {

// `text` with every control character (C0, DEL and the C1 range of UTF-8) replaced by a
// space, so a page cannot move the cursor, recolour or retitle the user's terminal.
std::string printable(const std::string& text);

// The line for a call of the system's open command, e.g. "would open mailto:x@y.z".
std::string describe_open(const std::vector<std::string>& arguments);

}  // namespace corvane::demo
