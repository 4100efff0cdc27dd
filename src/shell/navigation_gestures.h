#pragma once
// Which of a webview's recent navigations the user started. The engine tells a gesture
// with the navigation's policy decision, but not with the download that navigation becomes
// (an attachment, a link with a download attribute): the backends note it at the decision
// and look it up by the download's address.

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace corvane::shell {

class NavigationGestures {
 public:
  // Enough for the navigations of any page between a click and its download.
  static constexpr size_t kRemembered = 32;

  void record(const std::string& url, bool user_gesture);
  // The most recent navigation to `url` was the user's; false when none is remembered.
  bool user_gesture(const std::string& url) const;

 private:
  std::deque<std::pair<std::string, bool>> recent_;  // newest first
};

}  // namespace corvane::shell
