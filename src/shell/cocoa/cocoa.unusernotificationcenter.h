#pragma once
// UNUserNotificationCenter (macOS 10.14): the system's notification center, which serves
// only an application bundle with a valid code signature.

#include <functional>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// UNAuthorizationStatus.
inline constexpr NSInteger kNotificationsNotDetermined = 0;
inline constexpr NSInteger kNotificationsDenied = 1;

// Whether this process is an application bundle whose code signature holds: without one,
// asking for the center raises an exception.
bool UNUserNotificationCenter_available();
id UNUserNotificationCenter_current();
void UNUserNotificationCenter_set_delegate(id center, id delegate);
// Asks the user to allow alerts and sounds (once: later requests answer at once); `done`
// runs on a queue of the system's.
void UNUserNotificationCenter_request_authorization(id center, std::function<void()> done);
// The authorization status, to `done` on a queue of the system's.
void UNUserNotificationCenter_status(id center, std::function<void(NSInteger)> done);
// Shows a notification now under `identifier`, replacing one shown under it.
void UNUserNotificationCenter_add(id center, const std::string& identifier, const std::string& title,
                                  const std::string& body);
// Takes away the notification shown, or about to be, under `identifier`.
void UNUserNotificationCenter_remove(id center, const std::string& identifier);

// The identifier of the notification a response is about.
std::string UNNotificationResponse_identifier(id response);
// While the app is in front: shown as a banner and in the list, with its sound.
inline constexpr NSUInteger kPresentInFront = (1 << 1) | (1 << 3) | (1 << 4);

}  // namespace corvane::shell::cocoa
