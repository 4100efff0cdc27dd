#pragma once
// Stands in for the system's open command: a script that appends its arguments, one call
// per line, to a log file. Tests point the shell's launcher at it and read what was opened.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::e2e {

class LauncherRecorder {
 public:
  explicit LauncherRecorder(const std::filesystem::path& dir);

  const std::filesystem::path& program() const { return script_; }
  // One entry per call, each the argument list after the program name.
  std::vector<std::vector<std::string>> calls() const;
  // Waits until at least `count` calls were recorded; returns them, or nullopt on timeout.
  std::optional<std::vector<std::vector<std::string>>> wait_for_calls(
      size_t count, std::chrono::milliseconds timeout) const;

 private:
  std::filesystem::path script_;
  std::filesystem::path log_;
};

}  // namespace corvane::e2e
