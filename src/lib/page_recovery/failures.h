#pragma once
// What the main window does when its page cannot be shown: a load of the app that failed,
// or a web content process that ended. Pure decisions; Recovery applies them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/webview.h"
#include "url/url.h"

namespace corvane::page_recovery {

// How long to wait before the next try at an unreachable app: 2 s after the first failure,
// doubling with each one after it, never more than 60 s.
std::chrono::milliseconds retry_delay(unsigned failures_before);

// Whether a failed main-window load means the app cannot be reached, so that the shell
// shows its own page and keeps trying: a page on the app's hosts (the app host and the
// hosts derived from it) that failed for want of a network, a name, a connection or a
// trusted secure connection; a 5xx answer only for the start page itself.
bool is_unreachable_app(const shell::LoadFailure& failure, const std::optional<url::Url>& app_url);

// A web content process that ends again within this time of its last end is not reloaded
// again: the window shows the stopped page instead.
inline constexpr std::chrono::seconds kRepeatedCrashWindow{60};

enum class CrashResponse { Reload, ShowStoppedPage };

// `previous`: when the window's web content process last ended, if it has.
CrashResponse respond_to_web_process_end(std::optional<std::chrono::steady_clock::time_point> previous,
                                         std::chrono::steady_clock::time_point now);

// The reason a load failed, in plain words for the user.
std::string describe_load_failure(const shell::LoadFailure& failure);

// One of the shell's own status pages: a heading, a line of detail and one button that
// loads the page the window was going to.
struct StatusPage {
  std::string heading;
  std::string detail;
  std::string button;
};

StatusPage unreachable_page(std::string_view product_name, const shell::LoadFailure& failure);
StatusPage stopped_page(std::string_view product_name);

// The local URL that shows `page` (its texts travel in the query, shown as plain text).
std::string status_page_url(const StatusPage& page);
bool is_status_page_url(std::string_view url);

// Where a status page's button navigates. The window's navigation hook answers it, only
// while a status page is shown, by loading the page the window was going to; nothing loads
// this address itself.
std::string status_action_url();

}  // namespace corvane::page_recovery
