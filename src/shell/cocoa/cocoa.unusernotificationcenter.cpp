/*
 * Wraps the Objective-C calls to the system's notification center in functions that take C++
 * strings and callbacks. The availability check has to pass before the center is fetched; the
 * fetched center is then handed to the functions that act on it. No state is kept here: the
 * identifier string alone ties a notification added to its later removal or to the user's
 * response.
 */
#include "shell/cocoa/cocoa.unusernotificationcenter.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

// UNAuthorizationOptions: sound and alert.
constexpr NSUInteger kAlertAndSound = (1 << 1) | (1 << 2);
// kSecCSDefaultFlags.
constexpr SecCSFlags kDefaultFlags = 0;

}  // namespace

bool UNUserNotificationCenter_available() {
  id bundle = msg(class_object("NSBundle"), "mainBundle"_sel);
  if (bundle == nullptr || msg(bundle, "bundleIdentifier"_sel) == nullptr) return false;
  // A bare program can still have a main bundle, whose path is then the directory holding it:
  // `/usr/local/bin` fails here, `/Applications/Name.app` passes.
  if (!NSString_to_std(msg(bundle, "bundlePath"_sel)).ends_with(".app")) return false;
  SecCodeRef self = nullptr;
  if (SecCodeCopySelf(kDefaultFlags, &self) != 0 || self == nullptr) return false;
  // The null requirement accepts any signer. The result is kept in a variable so that the
  // reference from SecCodeCopySelf is released on both outcomes.
  const bool valid = SecCodeCheckValidity(self, kDefaultFlags, nullptr) == 0;
  CFRelease(self);
  return valid;
}

id UNUserNotificationCenter_current() {
  return msg(class_object("UNUserNotificationCenter"), "currentNotificationCenter"_sel);
}

void UNUserNotificationCenter_set_delegate(id center, id delegate) {
  msg<void>(center, "setDelegate:"_sel, delegate);
}

void UNUserNotificationCenter_request_authorization(id center, std::function<void()> done) {
  // The user's answer and any error are dropped, so `done` must query the status to learn what was
  // decided.
  Retained block = make_block_with_bool_object([done = std::move(done)](BOOL, id) { done(); });
  msg<void>(center, "requestAuthorizationWithOptions:completionHandler:"_sel, kAlertAndSound, block.get());
}

void UNUserNotificationCenter_status(id center, std::function<void(NSInteger)> done) {
  Retained block = make_block_with_object([done = std::move(done)](id settings) {
    // Null settings count as denied, so `done` gets an answer either way.
    done(settings != nullptr ? msg<NSInteger>(settings, "authorizationStatus"_sel) : kNotificationsDenied);
  });
  msg<void>(center, "getNotificationSettingsWithCompletionHandler:"_sel, block.get());
}

void UNUserNotificationCenter_add(id center, const std::string& identifier, const std::string& title,
                                  const std::string& body) {
  Retained content =
      Retained::adopt(msg(msg(class_object("UNMutableNotificationContent"), "alloc"_sel), "init"_sel));
  msg<void>(content.get(), "setTitle:"_sel, NSString_from(title));
  msg<void>(content.get(), "setBody:"_sel, NSString_from(body));
  // A null trigger means immediate delivery.
  id request = msg(class_object("UNNotificationRequest"), "requestWithIdentifier:content:trigger:"_sel,
                   NSString_from(identifier), content.get(), static_cast<id>(nullptr));
  // Without a completion handler, a failure to add goes unreported.
  msg<void>(center, "addNotificationRequest:withCompletionHandler:"_sel, request, static_cast<id>(nullptr));
}

void UNUserNotificationCenter_remove(id center, const std::string& identifier) {
  id identifiers = msg(class_object("NSArray"), "arrayWithObject:"_sel, NSString_from(identifier));
  msg<void>(center, "removeDeliveredNotificationsWithIdentifiers:"_sel, identifiers);
  msg<void>(center, "removePendingNotificationRequestsWithIdentifiers:"_sel, identifiers);
}

std::string UNNotificationResponse_identifier(id response) {
  id notification = msg(response, "notification"_sel);
  id request = notification != nullptr ? msg(notification, "request"_sel) : nullptr;
  return request != nullptr ? NSString_to_std(msg(request, "identifier"_sel)) : std::string();
}

}  // namespace corvane::shell::cocoa
