#pragma once
// The program's log: one line per message, "topic: text", on standard error. The topic
// names who speaks ("download", "opener", "main window"); the text is what a user or a
// developer reading the terminal wants to know. Callable from any thread.

#include <functional>
#include <string_view>

namespace corvane {

// Receives each whole line, without its newline.
using LogSink = std::function<void(std::string_view line)>;

// Writes "topic: text" as one line.
void log_line(std::string_view topic, std::string_view text);

// Sends the lines to `sink` from now on (an empty one: standard error again) and returns
// the sink it replaces. Tests read the log this way.
LogSink replace_log_sink(LogSink sink);

}  // namespace corvane
