/*
 * Writes a shell script that appends the arguments of each call to a log, and reads that log back
 * as lists of arguments. The constructor creates only the script; the log appears with the first
 * call, and calls() parses the whole file anew each time.
 */
#include "e2e/launcher_recorder.h"

#include <fstream>
#include <sstream>

#include "e2e/process.h"

namespace corvane::e2e {

// Each argument is written NUL-terminated and each call ends with a newline record, so
// arguments holding spaces or newlines come back intact.
LauncherRecorder::LauncherRecorder(const std::filesystem::path& dir)
    : script_(dir / "launcher-recorder.sh"), log_(dir / "launcher-calls.log") {
  std::filesystem::create_directories(dir);
  std::ofstream out(script_);
  out << "#!/bin/sh\n"
      << "log='" << log_.string() << "'\n"
      << "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\n'; } >> \"$log\"\n";
  out.close();
  std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
}

// A call whose closing newline is not in the log yet is left out; a missing log gives an empty
// list.
std::vector<std::vector<std::string>> LauncherRecorder::calls() const {
  std::ifstream in(log_, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> current;
  std::string arg;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      current.push_back(arg);
      arg.clear();
    } else if (c == '\n' && arg.empty()) {
      out.push_back(current);
      current.clear();
    } else {
      arg += c;
    }
  }
  return out;
}

std::optional<std::vector<std::vector<std::string>>> LauncherRecorder::wait_for_calls(
    size_t count, std::chrono::milliseconds timeout) const {
  std::vector<std::vector<std::string>> seen;
  // The predicate stores what it read, so the list returned is the one that reached the count, and
  // it may be longer.
  if (!poll_until([&] { return (seen = calls()).size() >= count; }, timeout)) return std::nullopt;
  return seen;
}

}  // namespace corvane::e2e
