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
  // Shown under this id: a later notification with the same id replaces it, and
  // App::withdraw_notification takes it away. Empty: an id of its own.
  std::string id = {};
  // Runs on the main thread when the user clicks the notification itself.
  std::function<void()> on_click = {};
};

// What the system lets the application show.
enum class NotificationPermission { Default, Granted, Denied };

}  // namespace corvane::shell
