/*
 * Models the shell's app, windows and webviews in memory, so that tests run without a display or
 * web engine. build_fake_runtime() creates the app and runs the setup steps; windows made by
 * create_window() own a webview that walks through the navigation callbacks of its specification.
 * Setters change a plain state record and log the call, and a FailureInjector can make a named
 * call fail once. Main thread work is queued and runs only when a test, fetch_scheme() or
 * FakeRuntime::run() drains the queue.
 */
#include "fake_shell.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace corvane::fake {

using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WindowEvent;
using shell::WindowEventKind;

// --- FailureInjector ---

void FailureInjector::fail_next(const std::string& call, std::string message) {
  std::lock_guard lock(mutex_);
  pending_.emplace(call, std::move(message));
}

// A planned failure is used up by the call that takes it, so the next call of that name succeeds
// unless another one is pending.
std::optional<std::string> FailureInjector::take(const std::string& call) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(call);
  if (it == pending_.end()) return std::nullopt;
  std::string message = std::move(it->second);
  pending_.erase(it);
  return message;
}

// --- FakeWebview ---

namespace {

// Takes the first list by value and extends the copy. The builder's scripts therefore come before
// the window's own, and the builder stays unchanged for the next window.
std::vector<shell::InitScript> joined(std::vector<shell::InitScript> first,
                                      const std::vector<shell::InitScript>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

uint32_t physical(double logical, double scale) {
  // Clamps before the conversion, since a negative value does not fit the unsigned result. A
  // logical 100.5 at scale 1.5 is 150.75 and rounds to 151.
  return static_cast<uint32_t>(std::lround(std::max(0.0, logical) * scale));
}

}  // namespace

FakeWebview::FakeWebview(FakeWindow& window, const shell::WindowSpec& window_spec,
                         std::vector<shell::InitScript> scripts)
    : window_(window),
      label_(window_spec.settings.label),
      initial_url_(window_spec.settings.url),
      init_scripts_(std::move(scripts)),
      user_agent_(window_spec.user_agent ? window_spec.user_agent : window_spec.settings.user_agent),
      navigation_policy_(window_spec.navigation_policy),
      new_window_policy_(window_spec.new_window_policy),
      permission_policy_(window_spec.permission_policy),
      load_committed_handler_(window_spec.on_load_committed),
      page_channels_(window_spec.page_channels),
      load_failed_handler_(window_spec.on_load_failed),
      web_process_gone_handler_(window_spec.on_web_process_gone) {
  // The cast also gives null when there is no request, so opener_ and opener_url_ are filled only
  // for a window opened through a fake request.
  if (auto* request = dynamic_cast<FakeEngineRequest*>(window_spec.engine_request.get())) {
    opener_ = request->opener_label;
    opener_url_ = request->opener_url;
  }
}

shell::Window& FakeWebview::window() { return window_; }

Result<std::string> FakeWebview::url() const {
  if (auto failure = window_.failures().take("url")) return fail(*failure);
  // Before the first commit there is no address to give, which is an error here and not an empty
  // string.
  if (!url_) return fail("the webview has not committed a page yet");
  return *url_;
}

Status FakeWebview::navigate(const std::string& url) {
  if (auto s = window_.enter("navigate", "navigate(" + url + ")"); !s) return s;
  // Recorded before the policy is asked, so refused addresses are in the list too. The caller gets
  // success either way, because the outcome of start_navigation() is not passed on.
  navigations_.push_back(url);
  start_navigation(url);
  return {};
}

Status FakeWebview::eval(const std::string& script) {
  if (auto s = window_.enter("eval", "eval"); !s) return s;
  // The script is stored and not executed; the window's call log holds just the word eval.
  evals_.push_back(script);
  return {};
}

Result<PhysicalPosition> FakeWebview::position() const { return PhysicalPosition{0, 0}; }

Result<PhysicalSize> FakeWebview::size() const { return window_.inner_size(); }

// Asks the policy, then checks for a planned load failure, and only then commits and reports.
// False means the policy refused; a load that fails on purpose still returns true, since the
// navigation did start. Without a policy everything is allowed.
bool FakeWebview::start_navigation(const std::string& url, bool user_gesture) {
  bool allowed =
      !navigation_policy_ || navigation_policy_(url, shell::RequestContext{user_gesture, page_loads_});
  if (!allowed) return false;
  if (failing_reason_ && url.starts_with(failing_prefix_)) {
    fail_load({url, *failing_reason_, 0, "failed as the test asked"});
    return true;
  }
  commit(url);
  if (load_committed_handler_) load_committed_handler_(*this, url);
  return true;
}

// True only when a handler is set and says it dealt with the failure.
bool FakeWebview::fail_load(const shell::LoadFailure& failure) {
  return load_failed_handler_ && load_failed_handler_(*this, failure);
}

// Stays in force for all later loads until it is called again; passing no reason turns it off.
void FakeWebview::fail_loads(std::string prefix, std::optional<shell::LoadFailureReason> reason) {
  failing_prefix_ = std::move(prefix);
  failing_reason_ = reason;
}

void FakeWebview::end_web_process(shell::WebProcessEnd end) {
  // The shared shell function gets the handler and a reload callback. The callback only counts, so
  // a test can see whether a reload was asked for.
  shell::report_web_process_gone(*this, end, web_process_gone_handler_, [this] { ++reloads_; });
}

shell::NewWindowResponse FakeWebview::request_new_window(const std::string& url,
                                                         shell::NewWindowFeatures features) {
  if (!new_window_policy_) return {};
  // A request supplied by the test is kept; otherwise one is made that names this webview and its
  // current page as the opener.
  if (!features.engine) {
    features.engine = std::make_shared<FakeEngineRequest>(label_);
    features.engine->opener_url = url_;
  }
  features.context.page_load = page_loads_;
  shell::NewWindowResponse response = new_window_policy_(url, features);
  if (response.created != nullptr) {
    // create_window() does not load the start page of a window whose specification carries an
    // engine request, so the requested address is loaded here, once the policy has returned the
    // window.
    if (auto* popup = dynamic_cast<FakeWebview*>(response.created->webview())) popup->start_navigation(url);
  }
  return response;
}

// Registers the download with the app's tracker and starts it. The returned id is what
// download_progress() and end_download() take; the string is empty when start() gave no value.
std::pair<uint64_t, std::string> FakeWebview::start_download(const std::string& url,
                                                             const std::string& suggested_name,
                                                             bool user_gesture,
                                                             std::optional<uint64_t> expected_length) {
  shell::DownloadEvent identity;
  identity.url = url;
  identity.webview_label = label_;
  identity.user_gesture = user_gesture;
  identity.page_url = url_.value_or("");
  identity.page_load = page_loads_;
  shell::DownloadTracker& downloads = window_.app_.downloads_;
  const uint64_t id = downloads.follow(std::move(identity));
  return {id, downloads.start(id, suggested_name, expected_length).value_or("")};
}

bool FakeWebview::download_progress(uint64_t id, uint64_t received) {
  return window_.app_.downloads_.progress(id, received);
}

void FakeWebview::end_download(uint64_t id, std::optional<std::string> error, bool cancelled) {
  shell::DownloadTracker& downloads = window_.app_.downloads_;
  // The cancelled flag matters only together with an error; without one the download is finished
  // normally.
  if (error) return downloads.fail(id, *error, cancelled);
  downloads.finish(id);
}

shell::PermissionDecision FakeWebview::request_permission(shell::PermissionKind kind) {
  if (!permission_policy_) return shell::PermissionDecision::Grant;
  return permission_policy_(*this, kind);
}

void FakeWebview::post_page_message(const std::string& channel, const std::string& body, bool main_frame,
                                    const std::string& frame_url) {
  // A message to an unknown channel, or to one with an empty handler, is dropped silently.
  const auto it = page_channels_.find(channel);
  if (it != page_channels_.end() && it->second)
    it->second(*this, shell::PageMessage{body, main_frame, frame_url});
}

// --- FakeWindow ---

FakeWindow::FakeWindow(FakeApp& app, const shell::WindowSpec& window_spec,
                       std::vector<shell::InitScript> scripts)
    : app_(app), label_(window_spec.settings.label), spec_(window_spec) {
  const WindowSettings& s = window_spec.settings;
  state_.inner_size = {physical(s.width, state_.scale_factor), physical(s.height, state_.scale_factor)};
  // The frame is modelled as 28 extra pixels of height above the client area. At scale 1, a window
  // of 800 by 600 placed at 100,50 has an outer size of 800 by 628 and its client area at 100,78.
  state_.outer_size = {state_.inner_size.width, state_.inner_size.height + 28};
  // A position counts only when both coordinates are given; otherwise the default one stays.
  if (s.x && s.y) {
    state_.outer_position = {static_cast<int32_t>(std::lround(*s.x * state_.scale_factor)),
                             static_cast<int32_t>(std::lround(*s.y * state_.scale_factor))};
  }
  state_.inner_position = {state_.outer_position.x, state_.outer_position.y + 28};
  state_.maximized = s.maximized;
  state_.fullscreen = s.fullscreen;
  state_.decorated = s.decorations;
  state_.visible = s.visible;
  state_.resizable = s.resizable;
  state_.focused = s.visible && s.focus;
  state_.title = s.title;
  // Made last, when the state of the window it refers to is already filled in.
  webview_ = std::make_unique<FakeWebview>(*this, window_spec, std::move(scripts));
}

// The gate each state-changing call passes first. A closed window refuses; then a failure planned
// on the window is taken, and only if there is none, one planned on the app. So with both planned,
// two calls fail. A refused call is not logged, which leaves in calls_ just those that took
// effect.
Status FakeWindow::enter(const std::string& name, std::string call) {
  if (destroyed_) return fail("the window is closed");
  auto failure = failures_.take(name);
  if (!failure) failure = app_.failures_.take(name);
  if (failure) return fail(*failure);
  calls_.push_back(std::move(call));
  return {};
}

// The same checks for getters, but without logging, so reading state does not disturb a test's
// expected call list.
Status FakeWindow::query(const std::string& name) const {
  if (destroyed_) return fail("the window is closed");
  auto failure = failures_.take(name);
  if (!failure) failure = app_.failures_.take(name);
  if (failure) return fail(*failure);
  return {};
}

// Forms the whole body of a getter, with its return statement and semicolon, and carries the error
// of query() over into the getter's own result type.
#define FAKE_QUERY(name, expr)                          \
  if (auto s = query(name); !s) return fail(s.error()); \
  return expr;

Result<double> FakeWindow::scale_factor() const {
    FAKE_QUERY("scale_factor", state_.scale_factor)} Result<PhysicalSize> FakeWindow::inner_size() const {
    FAKE_QUERY("inner_size", state_.inner_size)} Result<PhysicalSize> FakeWindow::outer_size() const {
    FAKE_QUERY("outer_size", state_.outer_size)} Result<PhysicalPosition> FakeWindow::inner_position() const {
    FAKE_QUERY("inner_position",
               state_.inner_position)} Result<PhysicalPosition> FakeWindow::outer_position() const {
    FAKE_QUERY("outer_position", state_.outer_position)} Result<bool> FakeWindow::is_maximized() const {
    FAKE_QUERY("is_maximized", state_.maximized)} Result<bool> FakeWindow::is_minimized() const {
    FAKE_QUERY("is_minimized", state_.minimized)} Result<bool> FakeWindow::is_fullscreen() const {
    FAKE_QUERY("is_fullscreen", state_.fullscreen)} Result<bool> FakeWindow::is_decorated() const {
    FAKE_QUERY("is_decorated", state_.decorated)} Result<bool> FakeWindow::is_visible() const {
    FAKE_QUERY("is_visible", state_.visible)} Result<bool> FakeWindow::is_resizable() const {
    FAKE_QUERY("is_resizable", state_.resizable)} Result<bool> FakeWindow::is_focused() const {
    FAKE_QUERY("is_focused", state_.focused)} Result<std::string> FakeWindow::title() const {
    FAKE_QUERY("title",
               state_.title)} Result<std::vector<shell::Monitor>> FakeWindow::available_monitors() const {
    FAKE_QUERY("available_monitors", app_.monitors_)}
#undef FAKE_QUERY

Result<std::optional<shell::Monitor>> FakeWindow::current_monitor() const {
  if (auto s = query("current_monitor"); !s) return fail(s.error());
  for (const auto& m : app_.monitors_) {
    // The outer top left corner decides. The right and bottom edges are exclusive: on a monitor
    // 1920 wide at 0, x = 1919 is inside and 1920 is not. The sums are done in 64 bits so that
    // they cannot overflow.
    const auto& p = state_.outer_position;
    if (p.x >= m.position.x && p.y >= m.position.y &&
        p.x < m.position.x + static_cast<int64_t>(m.size.width) &&
        p.y < m.position.y + static_cast<int64_t>(m.size.height)) {
      return std::optional<shell::Monitor>(m);
    }
  }
  // Being on no monitor is a successful answer with an empty value, unlike a failed query.
  return std::optional<shell::Monitor>();
}

Status FakeWindow::set_title(const std::string& title) {
  if (auto s = enter("set_title", "set_title(" + title + ")"); !s) return s;
  state_.title = title;
  return {};
}

Status FakeWindow::set_decorations(bool decorated) {
  if (auto s =
          enter("set_decorations", std::string("set_decorations(") + (decorated ? "true" : "false") + ")");
      !s) {
    return s;
  }
  state_.decorated = decorated;
  return {};
}

Status FakeWindow::set_outer_position(PhysicalPosition p) {
  if (auto s = enter("set_outer_position",
                     "set_outer_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
      !s) {
    return s;
  }
  state_.outer_position = p;
  // Keeps the client area below the frame: with a frame of 28, moving to 10,20 puts it at 10,48.
  state_.inner_position = {p.x,
                           p.y + static_cast<int32_t>(state_.outer_size.height - state_.inner_size.height)};
  return {};
}

Status FakeWindow::set_inner_size(PhysicalSize size) {
  if (auto s = enter("set_inner_size", "set_inner_size(" + std::to_string(size.width) + "x" +
                                           std::to_string(size.height) + ")");
      !s) {
    return s;
  }
  // Must be computed before inner_size is overwritten. Going to 640 by 480 with a frame of 28
  // gives an outer size of 640 by 508.
  uint32_t frame = state_.outer_size.height - state_.inner_size.height;
  state_.inner_size = size;
  state_.outer_size = {size.width, size.height + frame};
  return {};
}

Status FakeWindow::maximize() {
  if (auto s = enter("maximize", "maximize"); !s) return s;
  // Only the flag changes; size and position stay as they were, and no event is delivered. The
  // same goes for minimizing and fullscreen.
  state_.maximized = true;
  return {};
}

Status FakeWindow::unmaximize() {
  if (auto s = enter("unmaximize", "unmaximize"); !s) return s;
  state_.maximized = false;
  return {};
}

Status FakeWindow::minimize() {
  if (auto s = enter("minimize", "minimize"); !s) return s;
  state_.minimized = true;
  return {};
}

Status FakeWindow::set_fullscreen(bool fullscreen) {
  if (auto s =
          enter("set_fullscreen", std::string("set_fullscreen(") + (fullscreen ? "true" : "false") + ")");
      !s) {
    return s;
  }
  state_.fullscreen = fullscreen;
  return {};
}

Status FakeWindow::show() {
  if (auto s = enter("show", "show"); !s) return s;
  state_.visible = true;
  return {};
}

Status FakeWindow::hide() {
  if (auto s = enter("hide", "hide"); !s) return s;
  state_.visible = false;
  return {};
}

Status FakeWindow::set_focus() {
  if (auto s = enter("set_focus", "set_focus"); !s) return s;
  // Clears the flag on every open window, this one included, before setting it here, so that just
  // one is focused afterwards. Tests that need a focus event must emit it themselves.
  for (auto* w : app_.windows()) static_cast<FakeWindow*>(w)->state_.focused = false;
  state_.focused = true;
  return {};
}

Status FakeWindow::close() {
  if (auto s = enter("close", "close"); !s) return s;
  // Handlers see both events while the window still counts as open, so they can query it. It is
  // marked as destroyed only after that. The object itself lives on in the app's list of closed
  // windows, so returning from here is still valid.
  deliver({WindowEventKind::CloseRequested});
  deliver({WindowEventKind::Destroyed});
  app_.window_destroyed(*this);
  return {};
}

void FakeWindow::on_event(std::function<void(shell::Window&, const WindowEvent&)> handler) {
  handlers_.push_back(std::move(handler));
}

// The window's own handlers run first, in the order they subscribed, then the listener of the
// builder.
void FakeWindow::deliver(const WindowEvent& event) {
  // A handler may subscribe further handlers; iterate over a snapshot.
  auto handlers = handlers_;
  for (auto& h : handlers) h(*this, event);
  if (app_.builder_.window_listener) app_.builder_.window_listener(app_, *this, event);
}

// --- FakeApp ---

FakeApp::FakeApp(shell::Builder builder, AppConfig config)
    : builder_(std::move(builder)), config_(std::move(config)) {
  // Gives tests that set no monitors a single one at the origin; build_fake_runtime() replaces it
  // only when its options list some.
  monitors_ = {shell::Monitor{"fake-0", {0, 0}, {1920, 1200}, 1.0}};
}

Result<shell::Window*> FakeApp::create_window(const shell::WindowSpec& window_spec) {
  if (auto failure = failures_.take("create_window")) return fail(*failure);
  // Only open windows are compared, so the label of a closed one can be used again.
  if (window(window_spec.settings.label) != nullptr) {
    return fail("a window labelled `" + window_spec.settings.label + "` already exists");
  }
  auto owned = std::make_unique<FakeWindow>(*this, window_spec,
                                            joined(builder_.init_scripts, window_spec.init_scripts));
  // Taken before ownership moves into windows_. Callers get this pointer without owning it; it
  // stays usable after the window closes, because window_destroyed() keeps the object.
  FakeWindow* w = owned.get();
  windows_.push_back(std::move(owned));
  created_labels_.push_back(window_spec.settings.label);
  // Services hear of the window before its first navigation, so handlers they add are in place
  // when the page loads.
  for (auto& service : builder_.services) service->window_created(*this, *w);
  // The engine loads the start page, unless it is about to load a window-open request's.
  if (!window_spec.engine_request && !window_spec.settings.url.empty())
    w->fake_webview().start_navigation(window_spec.settings.url);
  return w;
}

shell::Window* FakeApp::window(const std::string& label) { return fake_window(label); }

FakeWindow* FakeApp::fake_window(const std::string& label) {
  for (auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

std::vector<shell::Window*> FakeApp::windows() {
  std::vector<shell::Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

Status FakeApp::set_menu(const shell::MenuBar& menu) {
  // A planned failure leaves the previous menu and the install count untouched.
  if (auto failure = failures_.take("set_menu")) return fail(*failure);
  menu_ = menu;
  ++menu_installs_;
  return {};
}

void FakeApp::on_menu_event(std::function<void(shell::App&, const std::string&)> handler) {
  menu_handlers_.push_back(std::move(handler));
}

void FakeApp::choose_menu_item(const std::string& item_id) {
  // The id is passed on as it is, without looking it up in the installed menu.
  for (auto& h : menu_handlers_) h(*this, item_id);
}

// Queues the task and returns without running it, even when called on the main thread. The mutex
// lets other threads call this, and the notification wakes a waiting fetch_scheme().
Status FakeApp::run_on_main_thread(std::function<void()> task) {
  if (auto failure = failures_.take("run_on_main_thread")) return fail(*failure);
  {
    std::lock_guard lock(task_mutex_);
    tasks_.push_back(std::move(task));
  }
  task_cv_.notify_all();
  return {};
}

// Runs tasks until the queue is empty, including those queued by a running task: one task that
// posts a second gives 2.
size_t FakeApp::run_pending_tasks() {
  size_t count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(task_mutex_);
      if (tasks_.empty()) return count;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, because a task may itself post to the queue and would otherwise
    // deadlock.
    task();
    ++count;
  }
}

size_t FakeApp::pending_tasks() const {
  std::lock_guard lock(task_mutex_);
  // Delayed tasks are kept apart and do not count here.
  return tasks_.size();
}

Status FakeApp::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (auto failure = failures_.take("run_on_main_thread_after")) return fail(*failure);
  std::lock_guard lock(task_mutex_);
  // Nothing waits for the delay. It is stored so that a test can check it, and the task runs when
  // run_delayed_tasks() is called.
  delayed_tasks_.emplace_back(delay, std::move(task));
  return {};
}

std::vector<std::chrono::milliseconds> FakeApp::delayed_task_delays() const {
  std::lock_guard lock(task_mutex_);
  std::vector<std::chrono::milliseconds> delays;
  for (const auto& [delay, task] : delayed_tasks_) delays.push_back(delay);
  return delays;
}

size_t FakeApp::run_delayed_tasks() {
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
  {
    std::lock_guard lock(task_mutex_);
    // Takes the whole batch in one step. A task that schedules itself again lands in the emptied
    // list and waits for the next call, in contrast to run_pending_tasks(). Tasks run in the order
    // they were added, whatever their delays.
    due.swap(delayed_tasks_);
  }
  for (auto& [delay, task] : due) task();
  return due.size();
}

void FakeApp::on_network_change(std::function<void(shell::App&, bool)> handler) {
  network_handlers_.push_back(std::move(handler));
}

void FakeApp::report_network(bool available) {
  for (auto& handler : network_handlers_) handler(*this, available);
}

// Only notes the code; FakeRuntime::run() picks it up after draining the tasks.
void FakeApp::exit(int code) { requested_exit_ = code; }

Result<std::vector<shell::Monitor>> FakeApp::available_monitors() const {
  if (auto failure = failures_.take("available_monitors")) return fail(*failure);
  return monitors_;
}

shell::Service* FakeApp::service(const std::string& name) {
  for (auto& s : builder_.services) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

void FakeApp::emit(shell::Window& window, const WindowEvent& event) {
  // The window must be one of this app's, all of which are FakeWindow objects; the cast does not
  // check.
  static_cast<FakeWindow&>(window).deliver(event);
}

void FakeApp::window_destroyed(FakeWindow& window) {
  // From here on enter() and query() refuse calls on this window.
  window.destroyed_ = true;
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == &window; });
  // A window that has already been moved out is not handled twice.
  if (it == windows_.end()) return;
  // Moved, not deleted, since tests and handlers may still hold pointers to it.
  closed_.push_back(std::move(*it));
  windows_.erase(it);
  // Closing the last window asks the app to exit with code 0.
  if (windows_.empty()) requested_exit_ = 0;
}

Result<shell::SchemeAnswer> FakeApp::fetch_scheme(const std::string& uri, const std::string& webview_label,
                                                  const std::string& method) {
  shell::SchemeRequest request;
  request.uri = uri;
  request.method = method;
  request.webview_label = webview_label;
  // An unknown label is no error: the request goes out without a window label or page address.
  if (auto* w = fake_window(webview_label)) {
    request.window_label = w->label();
    // This read can use up a failure planned for url; the page address is then empty.
    if (auto* view = w->webview()) request.page_url = view->url().value_or("");
  }
  // Shared with the callback, so that an answer arriving after the time limit still has a promise
  // to go to.
  auto promise = std::make_shared<std::promise<Result<shell::SchemeAnswer>>>();
  auto future = promise->get_future();
  shell::dispatch_scheme_request(builder_, request, [promise, this](Result<shell::SchemeAnswer> outcome) {
    promise->set_value(std::move(outcome));
    task_cv_.notify_all();
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    // The answer may depend on a queued main thread task, so the queue is drained while waiting.
    // The time limit is looked at only when no task was run.
    if (run_pending_tasks() > 0) continue;
    if (std::chrono::steady_clock::now() > deadline) return fail("no answer for " + uri);
    std::unique_lock lock(task_mutex_);
    // The condition covers new tasks, not the answer, so an answer from another thread is noticed
    // at the latest when these 10 milliseconds are over and the loop checks the future again.
    task_cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !tasks_.empty(); });
  }
  return future.get();
}

// --- FakeRuntime ---

int FakeRuntime::run(shell::RunEventHandler handler) {
  // Records each kind of event before the handler sees it, so the order can be checked even
  // without a handler.
  auto deliver = [&](shell::RunEvent& event) {
    run_events_.push_back(event.kind);
    if (handler) handler(*app_, event);
  };
  shell::RunEvent ready{shell::RunEventKind::Ready};
  deliver(ready);
  for (;;) {
    app_->run_pending_tasks();
    // The loop does not wait for work: once the queue is empty it asks to exit, with code 0 if
    // none was requested. The request is cleared so that, when the exit is prevented, the next
    // round does not reuse it.
    int code = app_->requested_exit_.value_or(0);
    app_->requested_exit_.reset();
    bool prevent = false;
    shell::RunEvent requested{shell::RunEventKind::ExitRequested, code, &prevent};
    deliver(requested);
    // A prevented exit goes round again only if there are tasks left to run. Otherwise it returns
    // here, without the services' exit calls and without the Exit event.
    if (prevent && app_->pending_tasks() > 0) continue;
    if (prevent) return code;  // nothing left that could ever quit the loop
    // Services shut down before the Exit event is delivered.
    for (auto& service : app_->builder_.services) service->exit(*app_);
    shell::RunEvent exit_event{shell::RunEventKind::Exit, code};
    deliver(exit_event);
    return code;
  }
}

// Sets up the services in their order, then calls the builder's own setup, and stops at the first
// error. Setup code may already have created windows, so a failure removes them before the error
// is returned.
Result<std::unique_ptr<FakeRuntime>> build_fake_runtime(shell::Builder builder, AppConfig config,
                                                        FakeShellOptions options) {
  auto app = std::make_shared<FakeApp>(std::move(builder), std::move(config));
  if (!options.monitors.empty()) app->set_monitors(std::move(options.monitors));
  // Runs before any setup, so a test can plan failures for it or keep the app to inspect it after
  // a failed start.
  if (options.on_app_created) options.on_app_created(app);

  // Goes straight to window_destroyed(), so no close events are delivered. Each call takes the
  // front window out of the list, which ends the loop. Removing the last one requests an exit, and
  // that is cleared again.
  auto destroy_windows = [&] {
    while (!app->windows_.empty()) app->window_destroyed(*app->windows_.front());
    app->requested_exit_.reset();
  };
  for (auto& service : app->builder_.services) {
    if (auto s = service->setup(*app); !s) {
      destroy_windows();
      return fail(s.error());
    }
  }
  if (app->builder_.setup) {
    if (auto s = app->builder_.setup(*app); !s) {
      destroy_windows();
      return fail(s.error());
    }
  }
  return std::make_unique<FakeRuntime>(std::move(app));
}

}  // namespace corvane::fake
