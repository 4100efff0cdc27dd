/*
 * Decides where the main window may navigate, which permissions its pages get and which page
 * messages count. Navigation depends on the address and app_url alone; the permission and message
 * checks parse a page's address and ask is_app_page. The policy factories bind these decisions to
 * their own app_url for the webview to call.
 */
#include "lib/navigation_policy.h"

#include <utility>

#include "lib/host_classification.h"

namespace corvane {

NavigationRoute route_main_navigation(std::string_view url, const std::optional<url::Url>& app_url) {
  Result<url::Url> parsed = url::Url::parse(url);
  if (!parsed) return NavigationRoute::Cancel;
  const std::string_view scheme = parsed->scheme();
  const bool proceeds = app_url
                            ? (scheme == "https" || scheme == "about" || scheme == "blob" || scheme == "data")
                            : is_internal_url(*parsed, std::nullopt);
  if (proceeds) return NavigationRoute::Proceed;
  if (scheme == "https" || scheme == "mailto") return NavigationRoute::OpenExternally;
  return NavigationRoute::Cancel;
}

bool allow_main_navigation(const std::string& url, const std::optional<url::Url>& app_url,
                           const shell::RequestContext& context, const OpenExternally& open_externally) {
  const NavigationRoute route = route_main_navigation(url, app_url);
  // With an empty open_externally the navigation is simply cancelled.
  if (route == NavigationRoute::OpenExternally && open_externally) open_externally(url, context);
  return route == NavigationRoute::Proceed;
}

shell::PermissionDecision decide_permission(shell::Webview& webview, shell::PermissionKind kind,
                                            const std::optional<url::Url>& app_url) {
  const Result<std::string> current = webview.url();
  if (!current) return shell::PermissionDecision::Deny;
  const Result<url::Url> page = url::Url::parse(*current);
  if (!page || !is_app_page(*page, app_url)) return shell::PermissionDecision::Deny;
  // The page has already passed, so the kind only chooses between Grant and Ask.
  if (kind == shell::PermissionKind::Microphone || kind == shell::PermissionKind::Camera ||
      kind == shell::PermissionKind::Notifications) {
    return shell::PermissionDecision::Grant;
  }
  return shell::PermissionDecision::Ask;
}

bool accepts_page_message(const shell::PageMessage& message, const std::optional<url::Url>& app_url) {
  // Embedded frames are turned away whatever their address, even one on the app's host.
  if (!message.main_frame) return false;
  const Result<url::Url> frame = url::Url::parse(message.frame_url);
  return frame && is_app_page(*frame, app_url);
}

shell::NavigationPolicy main_navigation_policy(std::optional<url::Url> app_url,
                                               OpenExternally open_externally) {
  return [app_url = std::move(app_url), open = std::move(open_externally)](
             const std::string& url, const shell::RequestContext& context) {
    return allow_main_navigation(url, app_url, context, open);
  };
}

shell::PermissionPolicy main_permission_policy(std::optional<url::Url> app_url) {
  return [app_url = std::move(app_url)](shell::Webview& webview, shell::PermissionKind kind) {
    return decide_permission(webview, kind, app_url);
  };
}

}  // namespace corvane
