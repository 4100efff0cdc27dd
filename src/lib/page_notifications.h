#pragma once
// window.Notification for the main window's app pages where the engine has none (WKWebView):
// the page script posts to its own channel, and the shell shows what an app page asks for
// through the system's notification center. Where the engine has the API (WebKitGTK), the
// engine's own notifications go through the permission policy, and the script only makes
// the permission of pages off the app host read "denied" from the start.

#include <string>
#include <string_view>

#include "shell/app.h"
#include "url/url.h"

namespace corvane {

// The page-side name of a notification permission.
std::string_view permission_name(shell::NotificationPermission permission);

// The id a page notification is shown under: the window's and the page's own, so that a
// notification with the same tag replaces the one shown, and no two windows collide.
std::string page_notification_id(std::string_view window_label, std::string_view page_id);

// Gives the main window's app pages window.Notification over its channel.
void attach_page_notifications(shell::App& app, shell::WindowSpec& window_spec, const url::Url& app_url);

}  // namespace corvane
