#pragma once
// The unread count the app's pages show on the application's icon: navigator.setAppBadge
// and clearAppBadge on the main window's app pages, cleared when that window's page leaves
// the app's hosts and when the shell quits.

#include <optional>
#include <string_view>

#include "shell/app.h"
#include "url/url.h"

namespace corvane {

// The badge a message on the badge channel asks for: a whole number (0 hides the badge)
// or null (a dot). Anything else: nullopt.
std::optional<shell::AppBadge> read_badge_message(std::string_view body);

// The badge shown now; kept in the application's state.
class UnreadBadge {
 public:
  void show(shell::App& app, const shell::AppBadge& badge);
  // Hides the badge, when one is shown.
  void clear(shell::App& app);
  // The main window committed `url`: a page off the app's hosts takes the badge away.
  void page_committed(shell::App& app, std::string_view url, const std::optional<url::Url>& app_url);

 private:
  shell::AppBadge shown_;
};

// Gives the main window's app pages the badge script and its channel, and clears the badge
// when the window's page leaves the app's hosts.
void attach_unread_badge(shell::App& app, shell::WindowSpec& window_spec, const url::Url& app_url);

// At the end of the run: no badge outlives the shell.
void clear_unread_badge(shell::App& app);

}  // namespace corvane
