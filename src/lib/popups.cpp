/*
 * Decides what becomes of the main page's window-open requests and steers the sign-in popups
 * through to their close. The route functions only judge a URL, and their callers act on the
 * verdict by building a popup, loading the main window or handing the address outside. A popup's
 * navigations come back through its own policy, which queues the close on the main thread. Windows
 * are looked up by label when they are needed, and the policies hold the app by reference, so it
 * must outlive them.
 */
#include "lib/popups.h"

#include <atomic>
#include <utility>

#include "lib/host_classification.h"
#include "lib/page_scripts.h"
#include "lib/user_agent.h"

namespace corvane {
namespace {

// Popup numbers for the whole process: never reused within a run, starting at 0.
std::atomic<unsigned long> popup_counter{0};

constexpr std::string_view kAboutBlank = "about:blank";
constexpr std::string_view kMainLabel = "main";

void load_in_main(shell::App& app, const std::string& url) {
  shell::Window* main = app.window(std::string(kMainLabel));
  // The window or its page may be gone by the time a queued close gets here; the load is then
  // dropped.
  if (main == nullptr || main->webview() == nullptr) return;
  (void)main->webview()->navigate(url);
}

}  // namespace

NewWindowRoute route_new_window(std::string_view url, const std::optional<url::Url>& app_url) {
  Result<url::Url> parsed = url::Url::parse(url.empty() ? kAboutBlank : url);
  if (!parsed) return NewWindowRoute::Refuse;
  const std::string_view scheme = parsed->scheme();
  // The whole address is compared, so about:blank#x does not match and ends in Refuse.
  if (scheme == "about" && parsed->href() == kAboutBlank) return NewWindowRoute::SignInPopup;
  // Tested before the internal check, so a host that both would accept gets a popup, not a load in
  // the main window.
  if (scheme == "https" && is_sign_in_host(parsed->hostname())) return NewWindowRoute::SignInPopup;
  if (scheme == "https" && is_internal_url(*parsed, app_url)) return NewWindowRoute::LoadInMain;
  // Comes after the two narrower https cases, which it would otherwise swallow. Plain http matches
  // none of them and is refused.
  if (scheme == "https" || scheme == "mailto") return NewWindowRoute::OpenExternally;
  return NewWindowRoute::Refuse;
}

shell::NewWindowResponse decide_new_window(shell::App& app, const std::optional<url::Url>& app_url,
                                           const OpenExternally& open_externally, const std::string& url,
                                           const shell::NewWindowFeatures& features) {
  switch (route_new_window(url, app_url)) {
    case NewWindowRoute::SignInPopup: {
      Result<shell::Window*> popup = create_sign_in_popup(app, app_url, features);
      // A failed build gives a null window, the same answer as a refusal.
      return {popup ? *popup : nullptr};
    }
    case NewWindowRoute::LoadInMain:
      load_in_main(app, url);
      break;
    case NewWindowRoute::OpenExternally:
      // The opener may be unset, in which case the link goes nowhere.
      if (open_externally) open_externally(url, features.context);
      break;
    case NewWindowRoute::Refuse:
      break;
  }
  return {};
}

Result<shell::Window*> create_sign_in_popup(shell::App& app, const std::optional<url::Url>& app_url,
                                            const shell::NewWindowFeatures& features) {
  // fetch_add returns the old value, so the labels run signin-0, signin-1 and on. Because a label
  // is not reused, a close still queued for an old popup cannot hit a newer one.
  const std::string label = std::string(POPUP_LABEL_PREFIX) + std::to_string(popup_counter.fetch_add(1));

  shell::WindowSpec window_spec;
  window_spec.settings.label = label;
  window_spec.settings.url = kAboutBlank;
  window_spec.settings.title = POPUP_TITLE;
  window_spec.settings.width = POPUP_WIDTH;
  window_spec.settings.height = POPUP_HEIGHT;
  if (features.position) {
    window_spec.settings.x = features.position->x;
    window_spec.settings.y = features.position->y;
  }
  window_spec.engine_request = features.engine;
  window_spec.init_scripts.push_back({POPUP_SCRIPT, true});
  // The policy outlives this call, so it holds its own copies of the label and app URL.
  window_spec.navigation_policy = [&app, label, app_url](const std::string& url,
                                                         const shell::RequestContext&) {
    return allow_popup_navigation(app, label, app_url, url);
  };
  // A popup cannot open further windows: the empty response refuses each request.
  window_spec.new_window_policy = [](const std::string&, const shell::NewWindowFeatures&) {
    return shell::NewWindowResponse{};
  };
  window_spec.permission_policy = [](shell::Webview&, shell::PermissionKind) {
    return shell::PermissionDecision::Deny;
  };
  window_spec.user_agent = std::string(SAFARI_USER_AGENT);
  return app.create_window(window_spec);
}

PopupNavigation route_popup_navigation(std::string_view url, const std::optional<url::Url>& app_url) {
  using Kind = PopupNavigation::Kind;
  Result<url::Url> parsed = url::Url::parse(url);
  if (!parsed) return {Kind::Cancel, std::nullopt};
  const bool app_page = is_app_page(*parsed, app_url);
  // Checked before the scheme and host rules below, which would cancel the close address. has_host
  // comes first so that hostname is asked only of a URL that has one.
  if (app_page || (parsed->has_host() && parsed->hostname() == POPUP_CLOSE_HOST)) {
    // Only an app page is passed on. For the close address the target stays empty, and the main
    // window remains where it is.
    return {Kind::Close, app_page ? std::optional<std::string>(parsed->href()) : std::nullopt};
  }
  // The popup starts on this page, so it must be let through ahead of the https rule.
  if (parsed->href() == kAboutBlank) return {Kind::Proceed, std::nullopt};
  if (parsed->scheme() != "https" || !parsed->has_host()) return {Kind::Cancel, std::nullopt};
  const std::string host = parsed->hostname();
  if (is_sign_in_host(host) || is_backend_project_host(host) || is_sign_in_asset_host(host)) {
    return {Kind::Proceed, std::nullopt};
  }
  return {Kind::Cancel, std::nullopt};
}

bool allow_popup_navigation(shell::App& app, const std::string& label, const std::optional<url::Url>& app_url,
                            const std::string& url) {
  PopupNavigation route = route_popup_navigation(url, app_url);
  // Close also returns false, so the app page never loads inside the popup. The target is moved
  // into the task, and only the kind is read afterwards.
  if (route.kind == PopupNavigation::Kind::Close) {
    (void)app.run_on_main_thread(
        [&app, label, target = std::move(route.main_target)] { close_popup(app, label, target); });
  }
  return route.kind == PopupNavigation::Kind::Proceed;
}

void close_popup(shell::App& app, const std::string& label, const std::optional<std::string>& main_target) {
  // The popup may already be gone, for instance closed by the user; the main window still goes on
  // to its target.
  if (shell::Window* popup = app.window(label)) (void)popup->close();
  if (main_target) load_in_main(app, *main_target);
}

shell::NewWindowPolicy main_new_window_policy(shell::App& app, std::optional<url::Url> app_url,
                                              OpenExternally open_externally) {
  // The returned policy owns the app URL and the opener, so the caller's arguments need not live
  // on.
  return [&app, app_url = std::move(app_url), open = std::move(open_externally)](
             const std::string& url, const shell::NewWindowFeatures& features) {
    return decide_new_window(app, app_url, open, url, features);
  };
}

}  // namespace corvane
