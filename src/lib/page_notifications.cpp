/*
 * Carries notification requests from the page to the system and the answers back.
 * attach_page_notifications puts a script and a channel handler into the window's specification,
 * so it has to run before the window is made from it. Each message passes the checks in
 * handle_message and is dispatched by its "op"; permission answers and clicks return through
 * call_receiver. The callbacks hold the app by reference and the window by label, so the app has
 * to outlive them, while the window need not.
 */
#include "lib/page_notifications.h"

#include <nlohmann/json.hpp>

#include "lib/navigation_policy.h"
#include "lib/page_scripts.h"

namespace corvane {
namespace {

// Calls the page script's receiver in the window's page, if the window is still there; the
// arguments go in as JSON, never as text of the page's.
void call_receiver(shell::App& app, const std::string& window_label, std::string_view function,
                   const std::string& argument) {
  // Looked up by label on each call, because a permission answer or a click can arrive after the
  // window has closed.
  shell::Window* window = app.window(window_label);
  if (window == nullptr || window->webview() == nullptr) return;
  // Quoted as a JSON string to index window; the && test in the script makes the call do nothing
  // on a page that has no receiver. An argument a"b goes in as "a\"b".
  const std::string receiver = nlohmann::json(NOTIFICATION_RECEIVER).dump();
  (void)window->webview()->eval("window[" + receiver + "] && window[" + receiver + "]." +
                                std::string(function) + "(" + nlohmann::json(argument).dump() + ");");
}

void answer_permission(shell::App& app, const std::string& window_label, bool ask) {
  app.notification_permission(ask, [&app, window_label](shell::NotificationPermission permission) {
    call_receiver(app, window_label, "permission", std::string(permission_name(permission)));
  });
}

void show(shell::App& app, const std::string& window_label, const nlohmann::json& message) {
  const std::string page_id = message.value("id", "");
  // Without an id a click could not be reported back to the page, so the request is dropped.
  if (page_id.empty()) return;
  shell::Notification notification;
  notification.title = message.value("title", "");
  notification.body = message.value("body", "");
  notification.id = page_notification_id(window_label, page_id);
  // The click reports the page's own id, not the prefixed one the system sees, because the page
  // knows only its own.
  notification.on_click = [&app, window_label, page_id] {
    if (shell::Window* window = app.window(window_label)) (void)window->set_focus();
    call_receiver(app, window_label, "click", page_id);
  };
  app.notify(notification);
}

void handle_message(shell::App& app, shell::Webview& sender, const shell::PageMessage& message,
                    const std::optional<url::Url>& app_url) {
  if (!accepts_page_message(message, app_url)) return;
  // The check above looks at the frame that sent the message, this one at the address the webview
  // shows now; both have to be app pages.
  if (decide_permission(sender, shell::PermissionKind::Notifications, app_url) !=
      shell::PermissionDecision::Grant)
    return;
  // With exceptions off, malformed text yields a discarded value, which is not an object, so the
  // next test covers it along with arrays and bare values.
  const nlohmann::json body = nlohmann::json::parse(message.body, nullptr, false);
  if (!body.is_object()) return;
  const std::string op = body.value("op", "");
  const std::string& window_label = sender.window().label();
  // Both operations answer through the same "permission" call; only "request" passes ask as true.
  if (op == "state" || op == "request") {
    answer_permission(app, window_label, op == "request");
  } else if (op == "show") {
    show(app, window_label, body);
  } else if (op == "close") {
    app.withdraw_notification(page_notification_id(window_label, body.value("id", "")));
  }
}

}  // namespace

std::string_view permission_name(shell::NotificationPermission permission) {
  switch (permission) {
    case shell::NotificationPermission::Granted:
      return "granted";
    case shell::NotificationPermission::Denied:
      return "denied";
    case shell::NotificationPermission::Default:
      break;
  }
  return "default";
}

// Showing and withdrawing both build the id here, so they agree: window "main" and page id "7"
// give "page-main-7".
std::string page_notification_id(std::string_view window_label, std::string_view page_id) {
  return "page-" + std::string(window_label) + "-" + std::string(page_id);
}

void attach_page_notifications(shell::App& app, shell::WindowSpec& window_spec, const url::Url& app_url) {
  window_spec.init_scripts.push_back({build_notification_script(app_url), false});
  window_spec.page_channels[std::string(NOTIFICATION_CHANNEL)] =
      [&app, app_url = std::optional<url::Url>(app_url)](shell::Webview& sender,
                                                         const shell::PageMessage& message) {
        handle_message(app, sender, message, app_url);
      };
}

}  // namespace corvane
