// Desktop notifications on macOS: the application's own (downloads) and the app pages'.

#include "base/log.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.unusernotificationcenter.h"

namespace corvane::shell::cocoa {

namespace {

NotificationPermission permission_of(NSInteger status) {
  if (status == kNotificationsNotDetermined) return NotificationPermission::Default;
  if (status == kNotificationsDenied) return NotificationPermission::Denied;
  return NotificationPermission::Granted;  // authorized, provisional or ephemeral
}

}  // namespace

CocoaNotifications::CocoaNotifications(CocoaApp& app)
    : app_(app), available_(UNUserNotificationCenter_available()) {
  // Set before the first notification, so that a click on one left from an earlier run
  // reaches this one.
  if (!available_) return;
  delegate_ = make_instance(notification_delegate_class(), this);
  UNUserNotificationCenter_set_delegate(UNUserNotificationCenter_current(), delegate_.get());
}

CocoaNotifications::~CocoaNotifications() {
  if (!delegate_) return;
  UNUserNotificationCenter_set_delegate(UNUserNotificationCenter_current(), nullptr);
  set_owner(delegate_.get(), nullptr);
}

id CocoaNotifications::center() {
  if (available_) return UNUserNotificationCenter_current();
  if (!reported_)
    log_line("notifier", "notifications are off: the program does not run from a signed application bundle");
  reported_ = true;
  return nullptr;
}

void CocoaNotifications::permission(bool ask, std::function<void(NotificationPermission)> answer) {
  id notification_center = center();
  if (notification_center == nullptr) return answer(NotificationPermission::Denied);
  // The system answers on a queue of its own; the answer goes to the main thread.
  CocoaApp* app = &app_;
  UNUserNotificationCenter_status(notification_center, [app, ask, answer,
                                                        notification_center](NSInteger status) {
    if (status != kNotificationsNotDetermined || !ask) {
      (void)app->run_on_main_thread([answer, status] { answer(permission_of(status)); });
      return;
    }
    UNUserNotificationCenter_request_authorization(notification_center, [app, answer, notification_center] {
      UNUserNotificationCenter_status(notification_center, [app, answer](NSInteger decided) {
        (void)app->run_on_main_thread([answer, decided] { answer(permission_of(decided)); });
      });
    });
  });
}

void CocoaNotifications::show(const Notification& notification) {
  if (center() == nullptr) return;
  const std::string key =
      notification.id.empty() ? "notification-" + std::to_string(++count_) : notification.id;
  // A click on the notification runs its click, else its one action (Show in Folder).
  if (notification.on_click) {
    clicks_[key] = notification.on_click;
  } else if (notification.action) {
    clicks_[key] = notification.action->run;
  } else {
    clicks_.erase(key);
  }
  // The user is asked at the first notification; one the user does not allow is dropped.
  permission(
      true, [this, key, title = notification.title, body = notification.body](NotificationPermission answer) {
        if (answer == NotificationPermission::Granted)
          UNUserNotificationCenter_add(center(), key, title, body);
      });
}

void CocoaNotifications::withdraw(const std::string& key) {
  id notification_center = center();
  if (notification_center == nullptr) return;
  clicks_.erase(key);
  UNUserNotificationCenter_remove(notification_center, key);
}

void CocoaNotifications::clicked(const std::string& key) {
  (void)app_.run_on_main_thread([this, key] {
    const auto it = clicks_.find(key);
    if (it == clicks_.end()) return;
    const std::function<void()> click = std::move(it->second);
    clicks_.erase(it);
    if (click) click();
  });
}

}  // namespace corvane::shell::cocoa
