#pragma once
// The main window's navigation and permission policies. The decisions are pure functions
// of the URL and app_url; the policies around them apply a decision (hand a URL to the
// system) and are what the main window's webview is given.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/external_open.h"
#include "shell/page_channels.h"
#include "shell/webview.h"
#include "url/url.h"

namespace corvane {

enum class NavigationRoute {
  Proceed,         // the navigation goes on in the window
  OpenExternally,  // cancelled; the URL goes to the system's default handler
  Cancel,          // cancelled, nothing else
};

// With app_url: https, about, blob and data proceed whatever the host. Without: what
// is_internal_url admits proceeds. Of the rest, https and mailto open outside.
NavigationRoute route_main_navigation(std::string_view url, const std::optional<url::Url>& app_url);

// Applies route_main_navigation; returns whether the navigation proceeds.
bool allow_main_navigation(const std::string& url, const std::optional<url::Url>& app_url,
                           const shell::RequestContext& context, const OpenExternally& open_externally);

// Microphone, camera and notifications are granted to the app's own https pages; every other page is
// denied; other kinds asked of the app's pages are left to the engine (Ask). A webview
// whose current URL cannot be read is denied.
shell::PermissionDecision decide_permission(shell::Webview& webview, shell::PermissionKind kind,
                                            const std::optional<url::Url>& app_url);

// Whether a message on one of the page channels comes from an app page: its top-level
// frame, on a page decide_permission would grant.
bool accepts_page_message(const shell::PageMessage& message, const std::optional<url::Url>& app_url);

// The two policies of the main window, each holding its own copy of app_url.
shell::NavigationPolicy main_navigation_policy(std::optional<url::Url> app_url,
                                               OpenExternally open_externally);
shell::PermissionPolicy main_permission_policy(std::optional<url::Url> app_url);

}  // namespace corvane
