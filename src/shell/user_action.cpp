#include "shell/user_action.h"

namespace corvane::shell {

bool RecentInput::within_action_window(Clock::time_point now) const {
  // An input stamped after `now` (a clock read on another path) is as recent as can be.
  return last_ && now - *last_ <= kUserActionWindow;
}

bool is_user_action(std::optional<bool> engine_gesture, std::optional<bool> recent_input) {
  if (!engine_gesture && !recent_input) return false;
  return engine_gesture.value_or(true) && recent_input.value_or(true);
}

}  // namespace corvane::shell
