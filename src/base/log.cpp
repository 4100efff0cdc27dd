/*
 * Joins topic and text into one line and hands it to the installed sink, or to standard error when
 * there is none, with one mutex guarding both the sink and the output.
 */
#include "base/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace corvane {

namespace {

std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void log_line(std::string_view topic, std::string_view text) {
  std::string line;
  line.reserve(topic.size() + 2 + text.size() + 1);
  line.append(topic).append(": ").append(text);
  std::lock_guard lock(log_mutex());
  // The sink runs with the mutex held, so it must not call log_line or replace_log_sink itself.
  if (const LogSink& sink = current_sink()) return sink(line);
  // One write per line, so lines from different threads never interleave.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

LogSink replace_log_sink(LogSink sink) {
  std::lock_guard lock(log_mutex());
  return std::exchange(current_sink(), std::move(sink));
}

}  // namespace corvane
