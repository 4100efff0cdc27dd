#include "lib/main_window.h"

#include <memory>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "config/app_config.h"
#include "lib/external_open.h"
#include "lib/first_run.h"
#include "lib/navigation_policy.h"
#include "lib/page_notifications.h"
#include "lib/page_recovery/recovery.h"
#include "lib/page_scripts.h"
#include "lib/popups.h"
#include "lib/unread_badge.h"
#include "lib/user_agent.h"
#include "services/opener/opener.h"
#include "services/window_state/state_file.h"

namespace corvane {
namespace fs = std::filesystem;

std::optional<url::Url> compute_app_url(std::string_view text) {
  Result<url::Url> parsed = url::Url::parse(text);
  if (!parsed || parsed->scheme() != "https") return std::nullopt;
  return std::move(*parsed);
}

void apply_maximized_override(WindowSettings& settings, const std::optional<fs::path>& config_dir) {
  if (!settings.maximized || !config_dir) return;
  std::error_code ec;
  if (fs::exists(*config_dir / window_state::kStateFileName, ec)) settings.maximized = false;
}

Result<std::optional<url::Url>> create_main_window(shell::App& app) {
  const AppConfig& config = app.config();

  // 1. A private copy of the configured settings; the configuration itself never changes.
  const WindowSettings* configured = config.find_window(MAIN_WINDOW_LABEL);
  if (configured == nullptr) {
    return fail("the configuration declares no window labelled \"" + std::string(MAIN_WINDOW_LABEL) + "\"");
  }
  shell::WindowSpec window_spec;
  window_spec.settings = *configured;

  // 2. Maximised-state override.
  const std::optional<fs::path> config_dir = config_directory(config.identifier);
  apply_maximized_override(window_spec.settings, config_dir);

  // 3. app_url, fixed before the first-run page may replace the start page.
  const std::optional<url::Url> app_url = compute_app_url(window_spec.settings.url);

  // 4. First-run page (only with app_url).
  if (app_url) apply_first_run(window_spec.settings, config, app_url, config_dir);

  // 5. The window and its webview start from the adjusted copy.

  // 6. Navigation policy: allow_main_navigation, with or without app_url. What the policies
  //    send outside goes to the external-opening service when the user asked for it; its
  //    outcome is ignored.
  auto way_out = std::make_shared<UserInitiatedOpener>(
      [&app](const std::string& url) { (void)opener::open_url(app, url); });
  const OpenExternally open_externally = [way_out](const std::string& url,
                                                   const shell::RequestContext& context) {
    way_out->request(url, context);
  };
  window_spec.navigation_policy = main_navigation_policy(app_url, open_externally);

  // 7. Only for the hosted app: new-window policy, link-capture script, user agent,
  //    permission policy, in this order.
  if (app_url) {
    // 7.1 decide_new_window
    window_spec.new_window_policy = main_new_window_policy(app, app_url, open_externally);
    // 7.2 LINK_CAPTURE_SCRIPT (top-level frame only)
    const std::string LINK_CAPTURE_SCRIPT = build_link_capture_script(link_capture_hosts(*app_url));
    window_spec.init_scripts.push_back({LINK_CAPTURE_SCRIPT, true});
    // 7.3
    window_spec.user_agent = std::string(SAFARI_USER_AGENT);
    // 7.4 decide_permission
    window_spec.permission_policy = main_permission_policy(app_url);
    // The app pages' notifications, where the engine has none.
    attach_page_notifications(app, window_spec, *app_url);
  }

  // Keeps the window off dead and blank pages; the menu's Reload finds it in the app state.
  app.manage(page_recovery::Recovery::create(app, std::string(MAIN_WINDOW_LABEL), app_url))
      ->attach(window_spec);
  // The app pages' unread badge; it sees the window's committed pages after the recovery.
  if (app_url) attach_unread_badge(app, window_spec, *app_url);

  // 8. Create the window; it shows itself and the window-state service restores it.
  if (auto created = app.create_window(window_spec); !created) return fail(created.error());
  return app_url;
}

}  // namespace corvane
