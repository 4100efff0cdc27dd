#pragma once
// The unread badge on the application's icon in the dock or launcher.

#include <cstdint>

namespace corvane::shell {

struct AppBadge {
  enum class Kind { Hidden, Dot, Count };
  Kind kind = Kind::Hidden;
  uint64_t count = 0;  // Count only: at least 1

  bool operator==(const AppBadge&) const = default;
};

}  // namespace corvane::shell
