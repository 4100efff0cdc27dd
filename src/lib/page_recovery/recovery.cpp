#include "lib/page_recovery/recovery.h"

#include <utility>

#include "base/log.h"
#include "config/app_config.h"
#include "lib/page_recovery/failures.h"

namespace corvane::page_recovery {

namespace {

// An address for the log without its query and fragment, which may carry tokens.
std::string loggable(const std::string& address) {
  Result<url::Url> parsed = url::Url::parse(address);
  if (!parsed) return "(an address that does not parse)";
  return parsed->origin() == "null" ? std::string(parsed->scheme()) + ":"
                                    : parsed->origin() + parsed->pathname();
}

const char* describe(shell::WebProcessEnd end) {
  return end == shell::WebProcessEnd::ExceededMemory ? "exceeded its memory limit" : "crashed";
}

}  // namespace

std::shared_ptr<Recovery> Recovery::create(shell::App& app, std::string window_label,
                                           std::optional<url::Url> app_url,
                                           std::function<Clock::time_point()> now) {
  std::shared_ptr<Recovery> recovery(
      new Recovery(app, std::move(window_label), std::move(app_url), std::move(now)));
  app.on_network_change([weak = std::weak_ptr<Recovery>(recovery)](shell::App&, bool available) {
    if (auto self = weak.lock()) self->network_changed(available);
  });
  return recovery;
}

Recovery::Recovery(shell::App& app, std::string window_label, std::optional<url::Url> app_url,
                   std::function<Clock::time_point()> now)
    : app_(app), window_label_(std::move(window_label)), app_url_(std::move(app_url)), now_(std::move(now)) {}

void Recovery::attach(shell::WindowSpec& window_spec) {
  std::weak_ptr<Recovery> weak = weak_from_this();
  window_spec.navigation_policy = [weak, policy = std::move(window_spec.navigation_policy)](
                                      const std::string& url, const shell::RequestContext& context) {
    if (auto self = weak.lock()) return self->allow_navigation(url, context, policy);
    return policy ? policy(url, context) : true;
  };
  window_spec.on_load_failed = [weak](shell::Webview& webview, const shell::LoadFailure& failure) {
    auto self = weak.lock();
    return self && self->load_failed(webview, failure);
  };
  window_spec.on_web_process_gone = [weak](shell::Webview& webview, shell::WebProcessEnd end) {
    if (auto self = weak.lock()) self->web_process_gone(webview, end);
  };
  window_spec.on_load_committed = [weak](shell::Webview&, const std::string& url) {
    if (auto self = weak.lock()) self->load_committed(url);
  };
}

bool Recovery::reload() {
  if (!target_) return false;
  load_target();
  return true;
}

bool Recovery::allow_navigation(const std::string& url, const shell::RequestContext& context,
                                const shell::NavigationPolicy& policy) {
  // The shell's own status page comes in only when the shell chose to show it; pages
  // cannot navigate the window to it.
  if (status_page_ && url == *status_page_) return true;
  // The status page's button. It never loads anything itself: while the status page is
  // shown it makes the shell load the address it kept, which no page can choose.
  if (url == status_action_url()) {
    if (shows_status_page()) later([](Recovery& self) { self.load_target(); });
    return false;
  }
  return policy ? policy(url, context) : true;
}

void Recovery::enter(Mode mode) {
  mode_ = mode;
  ++retry_generation_;
}

bool Recovery::load_failed(shell::Webview&, const shell::LoadFailure& failure) {
  if (failure.reason == shell::LoadFailureReason::Cancelled) return false;
  if (!is_unreachable_app(failure, app_url_)) {
    leave_to_engine(failure);
    return false;
  }
  retry_unreachable_app(failure);
  return true;
}

void Recovery::leave_to_engine(const shell::LoadFailure& failure) {
  // A 5xx page elsewhere is a page like any other.
  if (failure.reason == shell::LoadFailureReason::ServerError) return load_committed(failure.url);
  // Without an error page the page before stays on screen, and Reload reloads that page.
  if (!failure.engine_error_page) return;
  // The engine shows its own error page; Reload loads the address again.
  target_ = failure.url;
  enter(Mode::EngineErrorPageDue);
}

void Recovery::retry_unreachable_app(const shell::LoadFailure& failure) {
  target_ = failure.url;
  enter(Mode::Retrying);
  const std::chrono::milliseconds delay = retry_delay(failures_++);
  const StatusPage page = unreachable_page(app_.config().product_name, failure);
  log_line(window_label_ + " window",
           "can't reach " + loggable(failure.url) + ": " + page.detail + " Trying again in " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s.");
  // A retry that failed again leaves the same status page in place.
  show_status_page(status_page_url(page), false);
  schedule_retry(delay);
}

void Recovery::web_process_gone(shell::Webview& webview, shell::WebProcessEnd end) {
  const Clock::time_point now = now_();
  const CrashResponse response = respond_to_web_process_end(last_process_end_, now);
  last_process_end_ = now;
  keep_current_address(webview);
  enter(Mode::FailureStands);

  if (response == CrashResponse::Reload) {
    log_line(window_label_ + " window", std::string("the page's web process ") + describe(end) +
                                            "; reloading " + (target_ ? loggable(*target_) : "nothing"));
    later([](Recovery& self) { self.load_target(); });
    return;
  }
  log_line(window_label_ + " window", std::string("the page's web process ") + describe(end) +
                                          " again within " + std::to_string(kRepeatedCrashWindow.count()) +
                                          " s; showing the stopped page");
  // The dead page is gone whatever the window shows now, so the status page always loads.
  show_status_page(status_page_url(stopped_page(app_.config().product_name)), true);
}

void Recovery::keep_current_address(shell::Webview& webview) {
  // The page it showed, unless a failure already names the address the window was going to.
  if (target_) return;
  Result<std::string> current = webview.url();
  if (current && !is_status_page_url(*current)) {
    target_ = *current;
  } else if (app_url_) {
    target_ = app_url_->href();
  }
}

void Recovery::load_committed(const std::string& url) {
  if (is_status_page_url(url)) return;
  // The engine's error page for the kept address: the failure still stands.
  if (mode_ == Mode::EngineErrorPageDue && target_ && url == *target_) {
    mode_ = Mode::FailureStands;
    return;
  }
  target_.reset();
  failures_ = 0;
  status_page_.reset();
  enter(Mode::Settled);
}

void Recovery::network_changed(bool available) {
  if (!available || mode_ != Mode::Retrying) return;
  load_target();
}

shell::Webview* Recovery::webview() {
  shell::Window* window = app_.window(window_label_);
  return window != nullptr ? window->webview() : nullptr;
}

bool Recovery::shows_status_page() {
  shell::Webview* view = webview();
  if (view == nullptr) return false;
  Result<std::string> current = view->url();
  return current && is_status_page_url(*current);
}

void Recovery::show_status_page(const std::string& url, bool even_if_shown) {
  status_page_ = url;
  shell::Webview* view = webview();
  if (view == nullptr) return;
  if (Result<std::string> current = view->url(); !even_if_shown && current && *current == url) return;
  later([url](Recovery& self) {
    if (shell::Webview* v = self.webview()) (void)v->navigate(url);
  });
}

void Recovery::load_target() {
  shell::Webview* view = webview();
  if (view == nullptr || !target_) return;
  (void)view->navigate(*target_);
}

void Recovery::schedule_retry(std::chrono::milliseconds delay) {
  const uint64_t generation = ++retry_generation_;
  (void)app_.run_on_main_thread_after(delay, [weak = weak_from_this(), generation] {
    auto self = weak.lock();
    if (self && self->mode_ == Mode::Retrying && self->retry_generation_ == generation) self->load_target();
  });
}

void Recovery::later(std::function<void(Recovery&)> task) {
  (void)app_.run_on_main_thread([weak = weak_from_this(), task = std::move(task)] {
    if (auto self = weak.lock()) task(*self);
  });
}

}  // namespace corvane::page_recovery
