/*
 * Writes the release comment and finds the version in it again, with both directions sharing the
 * same field prefixes.
 */
#include "services/updater/trusted_comment.h"

namespace corvane::updater {

namespace {

constexpr std::string_view kTimestampField = "timestamp:";
constexpr std::string_view kVersionField = "version:";

}  // namespace

std::string release_trusted_comment(int64_t unix_time, std::string_view version) {
  return std::string(kTimestampField) + std::to_string(unix_time) + "\t" + std::string(kVersionField) +
         std::string(version);
}

// For "timestamp:1700000000", a TAB and "version:1.2.3" this returns "1.2.3", as a view into the
// caller's text that must not outlive it.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  for (;;) {
    size_t tab = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kVersionField)) return field.substr(kVersionField.size());
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

}  // namespace corvane::updater
