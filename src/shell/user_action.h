#pragma once
// Whether the user, not the page, started a navigation or window-open request. A page can
// click a link, submit a form or open a window from a script whenever it likes; it cannot
// make a mouse button or a key go down. Both backends ask the same question with what they
// can see: the engine's own verdict where it gives one (WebKitGTK tells a user gesture with
// each request), and the window's input events where the backend watches them (WKWebView
// tells only a link's activation, which a script's link.click() is as well).

#include <chrono>
#include <optional>

namespace corvane::shell {

// A request counts as the user's when a mouse button or key went down in its window at most
// this long before. Long enough for a click handler that awaits something (a sign-in
// library fetching its configuration) before it opens a window.
inline constexpr std::chrono::milliseconds kUserActionWindow{1000};

// The last mouse-down or key-down in one window.
class RecentInput {
 public:
  using Clock = std::chrono::steady_clock;

  void record(Clock::time_point when) { last_ = when; }
  // A mouse button or key went down within kUserActionWindow before `now`.
  bool within_action_window(Clock::time_point now) const;

 private:
  std::optional<Clock::time_point> last_;
};

// `engine_gesture`: the engine's verdict, nullopt where it gives none worth trusting.
// `recent_input`: whether a button or key went down in the window within the action window,
// nullopt where the backend does not watch input. Every piece of evidence there is must
// agree; with none, the request is not the user's.
bool is_user_action(std::optional<bool> engine_gesture, std::optional<bool> recent_input);

}  // namespace corvane::shell
