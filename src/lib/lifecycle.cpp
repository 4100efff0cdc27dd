/*
 * Ties the main window, menu, window state and updater to the application's start, its events and
 * its end. setup_shell builds them in order, each step stopping the setup when it fails, up to the
 * updater, whose start is not checked. The event handlers then save the window state on the way
 * out and finish the badge and update work at the exit itself.
 */
#include "lib/lifecycle.h"

#include "base/log.h"
#include "lib/app_menu.h"
#include "lib/main_window.h"
#include "lib/unread_badge.h"
#include "services/window_state/service.h"
#include "wex_update/controller.h"

namespace corvane {

namespace {

// Failures are dropped: a close or a quit goes on whether or not the state was written.
void save_all_window_state(shell::App& app) {
  (void)window_state::save_window_state(app, window_state::WindowStateFlags::All);
}

}  // namespace

bool updater_enabled(const AppConfig& config) { return config.plugin("updater") != nullptr; }

Status setup_shell(shell::App& app, bool updater_enabled) {
  const std::string app_name = app.config().product_name;

  // Two layers: an error means no window, while an empty value means a window whose start page is
  // not an https URL. The menu needs that answer, so the window comes first.
  Result<std::optional<url::Url>> app_url = create_main_window(app);
  if (!app_url) return fail(app_url.error());

  const shell::MenuBar menu = build_app_menu(app_name, app_url->has_value());
  if (auto installed = app.set_menu(menu); !installed) return installed;
  if (*app_url) {
    // The listener holds its own copy of the URL because `app_url` ends with this function.
    app.on_menu_event([home = **app_url](shell::App& a, const std::string& item_id) {
      handle_menu_event(a, item_id, home);
    });
  }

  if (updater_enabled) wex_update::init(app);
  return {};
}

void show_main_window(shell::App& app) {
  if (shell::Window* main = app.window(std::string(MAIN_WINDOW_LABEL))) {
    (void)main->show();
    (void)main->set_focus();  // also lifts it out of the dock or taskbar
    return;
  }
  // A failure is only logged, so the running app carries on without the window.
  if (auto created = create_main_window(app); !created) {
    log_line("startup", "the main window cannot be opened again: " + created.error().message);
  }
}

void handle_window_event(shell::App& app, shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  // Closing a popup does not trigger a save.
  if (window.label() != MAIN_WINDOW_LABEL) return;
  save_all_window_state(app);
}

void handle_run_event(shell::App& app, shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEventKind::ExitRequested:
      save_all_window_state(app);
      break;
    // The window state is not saved again here; that happened when the exit was requested.
    case shell::RunEventKind::Exit:
      clear_unread_badge(app);
      wex_update::install_pending(app);
      break;
    case shell::RunEventKind::Ready:
      break;
  }
}

}  // namespace corvane
