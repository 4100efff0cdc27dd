#pragma once
// A desktop notification the shell shows on the application's behalf.

#include <functional>
#include <optional>
#include <string>

namespace corvane::shell {

struct NotificationAction {
  std::string label;
  // Runs on the main thread when the user chooses the action.
  std::function<void()> run;
};

struct Notification {
  std::string title;
  std::string body;
  std::optional<NotificationAction> action;
};

}  // namespace corvane::shell
