/*
 * Keeps one window usable when its page fails to load or its web process ends. The hooks set by
 * attach feed load failures, process ends and commits into shared state: target_ is the address to
 * load again, retrying_ says whether automatic retries are on, and retry_generation_ outdates old
 * timers. An unreachable app gets a status page and a timed retry; the next real page to commit
 * clears the failure. The object has to come from create and stay owned by a shared_ptr, because
 * its callbacks hold only weak references.
 */
#include "lib/page_recovery.h"

#include <utility>

#include "base/log.h"
#include "config/app_config.h"
#include "lib/page_failures.h"

namespace corvane {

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

std::shared_ptr<PageRecovery> PageRecovery::create(shell::App& app, std::string window_label,
                                                   std::optional<url::Url> app_url,
                                                   std::function<Clock::time_point()> now) {
  std::shared_ptr<PageRecovery> recovery(
      new PageRecovery(app, std::move(window_label), std::move(app_url), std::move(now)));
  // The listener holds a weak reference, so registering it does not keep the object alive, and a
  // network change after its end does nothing.
  app.on_network_change([weak = std::weak_ptr<PageRecovery>(recovery)](shell::App&, bool available) {
    if (auto self = weak.lock()) self->network_changed(available);
  });
  return recovery;
}

PageRecovery::PageRecovery(shell::App& app, std::string window_label, std::optional<url::Url> app_url,
                           std::function<Clock::time_point()> now)
    : app_(app), window_label_(std::move(window_label)), app_url_(std::move(app_url)), now_(std::move(now)) {}

void PageRecovery::attach(shell::WindowSpec& window_spec) {
  std::weak_ptr<PageRecovery> weak = weak_from_this();
  // The policy already in the specification is moved into the wrapper, so it has to be set before
  // attach. It still decides alone once this object is gone.
  window_spec.navigation_policy = [weak, policy = std::move(window_spec.navigation_policy)](
                                      const std::string& url, const shell::RequestContext& context) {
    if (auto self = weak.lock()) return self->allow_navigation(url, context, policy);
    return policy ? policy(url, context) : true;
  };
  window_spec.on_load_failed = [weak](shell::Webview& webview, const shell::LoadFailure& failure) {
    auto self = weak.lock();
    // True means the shell deals with the failure itself; false leaves it to the engine, also when
    // this object is gone.
    return self && self->load_failed(webview, failure);
  };
  window_spec.on_web_process_gone = [weak](shell::Webview& webview, shell::WebProcessEnd end) {
    if (auto self = weak.lock()) self->web_process_gone(webview, end);
  };
  window_spec.on_load_committed = [weak](shell::Webview&, const std::string& url) {
    if (auto self = weak.lock()) self->load_committed(url);
  };
}

// False means no address is kept and nothing was loaded. The address stays kept after the call,
// until a page commits.
bool PageRecovery::reload() {
  if (!target_) return false;
  load_target();
  return true;
}

bool PageRecovery::allow_navigation(const std::string& url, const shell::RequestContext& context,
                                    const shell::NavigationPolicy& policy) {
  // The shell's own status page comes in only when the shell chose to show it; pages
  // cannot navigate the window to it.
  if (status_page_ && url == *status_page_) return true;
  // The status page's button. It never loads anything itself: while the status page is
  // shown it makes the shell load the address it kept, which no page can choose.
  if (url == status_action_url()) {
    if (shows_status_page()) later([](PageRecovery& self) { self.load_target(); });
    return false;
  }
  return policy ? policy(url, context) : true;
}

bool PageRecovery::load_failed(shell::Webview&, const shell::LoadFailure& failure) {
  // A cancelled load changes nothing: a kept address, a pending retry and the failure count all
  // stand.
  if (failure.reason == shell::LoadFailureReason::Cancelled) return false;
  if (!is_unreachable_app(failure, app_url_)) {
    // A 5xx page elsewhere is a page like any other.
    if (failure.reason == shell::LoadFailureReason::ServerError) {
      load_committed(failure.url);
      return false;
    }
    // The engine shows its own error page; Reload loads the address again.
    target_ = failure.url;
    engine_error_page_ = true;
    retrying_ = false;
    ++retry_generation_;
    return false;
  }

  target_ = failure.url;
  engine_error_page_ = false;
  retrying_ = true;
  // The count is passed before it is raised, so the first failure waits 2 s, the second 4 s and
  // the third 8 s.
  const std::chrono::milliseconds delay = retry_delay(failures_++);
  const StatusPage page = unreachable_page(app_.config().product_name, failure);
  log_line(window_label_ + " window",
           "can't reach " + loggable(failure.url) + ": " + page.detail + " Trying again in " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s.");
  // A retry that failed again leaves the same status page in place.
  show_status_page(status_page_url(page), false);
  schedule_retry(delay);
  return true;
}

void PageRecovery::web_process_gone(shell::Webview& webview, shell::WebProcessEnd end) {
  const Clock::time_point now = now_();
  // The previous end is compared before it is overwritten below. Every end is recorded, so ends at
  // 0, 50 and 100 s give a reload and then the stopped page twice.
  const CrashResponse response = respond_to_web_process_end(last_process_end_, now);
  last_process_end_ = now;

  // The page it showed, unless a failure already names the address the window was going to.
  if (!target_) {
    Result<std::string> current = webview.url();
    // A status page is never kept as the address, or its button would only load the status page
    // again; the app's start address stands in for it.
    if (current && !is_status_page_url(*current)) {
      target_ = *current;
    } else if (app_url_) {
      target_ = app_url_->href();
    }
  }
  engine_error_page_ = false;
  // Automatic retries stop here: the flag keeps network_changed from loading, and the new
  // generation disarms a timer already running.
  retrying_ = false;
  ++retry_generation_;

  if (response == CrashResponse::Reload) {
    log_line(window_label_ + " window", std::string("the page's web process ") + describe(end) + "; reloading " +
                                            (target_ ? loggable(*target_) : "nothing"));
    later([](PageRecovery& self) { self.load_target(); });
    return;
  }
  log_line(window_label_ + " window", std::string("the page's web process ") + describe(end) + " again within " +
                                          std::to_string(kRepeatedCrashWindow.count()) + " s; showing the stopped page");
  // The dead page is gone whatever the window shows now, so the status page always loads.
  show_status_page(status_page_url(stopped_page(app_.config().product_name)), true);
}

void PageRecovery::load_committed(const std::string& url) {
  // The shell's own page arriving is no recovery, so the kept address and the retries have to
  // survive it.
  if (is_status_page_url(url)) return;
  if (engine_error_page_ && target_ && url == *target_) {
    engine_error_page_ = false;
    return;
  }
  target_.reset();
  engine_error_page_ = false;
  retrying_ = false;
  failures_ = 0;
  ++retry_generation_;
  // From here allow_navigation no longer lets the old status address through on its own account.
  status_page_.reset();
}

void PageRecovery::network_changed(bool available) {
  // While retrying, a returning network loads the address at once instead of waiting out the
  // delay. The pending timer is outdated when that load commits.
  if (!available || !retrying_) return;
  load_target();
}

// Looked up on each use and not stored, since the window can close at any time; null when the
// window or its webview is missing.
shell::Webview* PageRecovery::webview() {
  shell::Window* window = app_.window(window_label_);
  return window != nullptr ? window->webview() : nullptr;
}

bool PageRecovery::shows_status_page() {
  shell::Webview* view = webview();
  if (view == nullptr) return false;
  Result<std::string> current = view->url();
  return current && is_status_page_url(*current);
}

void PageRecovery::show_status_page(const std::string& url, bool even_if_shown) {
  // Set before the navigation starts, because allow_navigation admits only the exact address
  // stored here.
  status_page_ = url;
  shell::Webview* view = webview();
  if (view == nullptr) return;
  // The retry delay is not part of the address, so a repeat of the same failure matches and is not
  // reloaded, while a different reason gives a new address and loads.
  if (Result<std::string> current = view->url(); !even_if_shown && current && *current == url) return;
  later([url](PageRecovery& self) {
    if (shell::Webview* v = self.webview()) (void)v->navigate(url);
  });
}

void PageRecovery::load_target() {
  shell::Webview* view = webview();
  if (view == nullptr || !target_) return;
  (void)view->navigate(*target_);
}

void PageRecovery::schedule_retry(std::chrono::milliseconds delay) {
  // The timer remembers its own number. If it was scheduled as 5 and a commit has moved the
  // counter to 6, it fires without loading anything.
  const uint64_t generation = ++retry_generation_;
  (void)app_.run_on_main_thread_after(delay, [weak = weak_from_this(), generation] {
    auto self = weak.lock();
    if (self && self->retrying_ && self->retry_generation_ == generation) self->load_target();
  });
}

// The task runs only if the object still exists by then, so it takes the object as an argument
// instead of capturing this.
void PageRecovery::later(std::function<void(PageRecovery&)> task) {
  (void)app_.run_on_main_thread([weak = weak_from_this(), task = std::move(task)] {
    if (auto self = weak.lock()) task(*self);
  });
}

}  // namespace corvane
