#pragma once
// Captures the lines the program logs while it lives, for tests that check them.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace corvane {

class CapturedLog {
 public:
  CapturedLog()
      : previous_(replace_log_sink([this](std::string_view line) {
          std::lock_guard lock(mutex_);
          lines_.emplace_back(line);
        })) {}
  ~CapturedLog() { replace_log_sink(std::move(previous_)); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace corvane
