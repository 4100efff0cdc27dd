#pragma once
// Keeps the main window from ending on a dead or blank page. When the app cannot be
// reached it shows the shell's status page, keeps the address the user was going to and
// tries it again by itself (when the system reports the network back, and on a growing
// delay); when the page's web content process ends it reloads the page, and shows the
// stopped page when that happens twice in a short time. The menu's Reload reloads the
// address the window was going to while such a failure stands on screen.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"
#include "url/url.h"

namespace corvane::page_recovery {

class Recovery : public std::enable_shared_from_this<Recovery> {
 public:
  using Clock = std::chrono::steady_clock;

  // `window_label`: the window whose page this keeps alive.
  static std::shared_ptr<Recovery> create(shell::App& app, std::string window_label,
                                          std::optional<url::Url> app_url,
                                          std::function<Clock::time_point()> now = Clock::now);

  // Hooks the window's description before it is built: the load and web-process reports,
  // and around its navigation policy the shell's own status pages and their button.
  void attach(shell::WindowSpec& window_spec);

  // The menu's Reload. While a failed load or an ended web process stands, loads the
  // address the window was going to and returns true; otherwise returns false and the
  // page reloads itself as usual.
  bool reload();

 private:
  Recovery(shell::App& app, std::string window_label, std::optional<url::Url> app_url,
           std::function<Clock::time_point()> now);

  // Where the window stands between its page and the address it was going to.
  enum class Mode {
    Settled,             // the last page committed; nothing to recover
    EngineErrorPageDue,  // a load outside the app failed; the engine's error page for it comes next
    FailureStands,       // the address is kept for Reload; nothing retries by itself
    Retrying,            // the app cannot be reached: the status page shows and retries run
  };

  bool allow_navigation(const std::string& url, const shell::RequestContext& context,
                        const shell::NavigationPolicy& policy);
  bool load_failed(shell::Webview& webview, const shell::LoadFailure& failure);
  void leave_to_engine(const shell::LoadFailure& failure);
  void retry_unreachable_app(const shell::LoadFailure& failure);
  void web_process_gone(shell::Webview& webview, shell::WebProcessEnd end);
  void keep_current_address(shell::Webview& webview);
  void load_committed(const std::string& url);
  void network_changed(bool available);
  // Moves to `mode`; a retry scheduled before no longer applies.
  void enter(Mode mode);

  shell::Webview* webview();
  bool shows_status_page();
  void show_status_page(const std::string& url, bool even_if_shown);
  void load_target();
  void schedule_retry(std::chrono::milliseconds delay);
  // Runs `task` on the main thread later, as long as this object lives.
  void later(std::function<void(Recovery&)> task);

  shell::App& app_;
  std::string window_label_;
  std::optional<url::Url> app_url_;
  std::function<Clock::time_point()> now_;

  Mode mode_ = Mode::Settled;
  // The address the window was going to when its load failed or its process ended; kept
  // while the mode is not Settled.
  std::optional<std::string> target_;
  // Failed tries at the unreachable app since a page last committed.
  unsigned failures_ = 0;
  // Bumped whenever a scheduled retry no longer applies.
  uint64_t retry_generation_ = 0;
  // The status page the shell last chose to show; the navigation policy lets only it in.
  std::optional<std::string> status_page_;
  std::optional<Clock::time_point> last_process_end_;
};

}  // namespace corvane::page_recovery
