/*
 * Keeps the newest 32 navigations, dropping the oldest, and answers for a URL from its latest
 * entry, so a repeat without a gesture overrides an earlier click.
 */
#include "shell/navigation_gestures.h"

#include <algorithm>

namespace corvane::shell {

void NavigationGestures::record(const std::string& url, bool user_gesture) {
  recent_.emplace_front(url, user_gesture);
  if (recent_.size() > kRemembered) recent_.pop_back();
}

bool NavigationGestures::user_gesture(const std::string& url) const {
  const auto it =
      std::find_if(recent_.begin(), recent_.end(), [&](const auto& entry) { return entry.first == url; });
  return it != recent_.end() && it->second;
}

}  // namespace corvane::shell
