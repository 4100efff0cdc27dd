#pragma once
// Semantic versions (SemVer 2.0.0) as the update feed announces them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace corvane::updater {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Parses "1.2.3", "1.2.3-beta.1", "1.2.3+7", ... (no leading "v": see strip_v).
  static Result<Version> parse(std::string_view text);

  std::string to_string() const;

  // Equal in every part, build metadata included.
  friend bool operator==(const Version&, const Version&) = default;
};

// The text without its leading "v" characters, however many.
std::string_view strip_v(std::string_view text);

// SemVer precedence: <0, 0 or >0. Build metadata plays no part.
int compare_precedence(const Version& a, const Version& b);

// Precedence, then build metadata as the last tie-breaker (identifier by identifier like
// pre-release identifiers; a version without build metadata sorts first).
int compare_for_update(const Version& a, const Version& b);

}  // namespace corvane::updater
