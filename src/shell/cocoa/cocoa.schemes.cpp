// The shell's own URL schemes: each request names the webview that sent it, goes to the
// scheme's handler, and is answered from whichever thread the handler answers on.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>

#include "base/ascii.h"
#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkurlschemetask.h"

namespace corvane::shell::cocoa {

// One request WebKit has started. Touched on the main thread only. Once WebKit has
// stopped it (the page went away), the task must not be answered.
class CocoaApp::SchemeTask {
 public:
  explicit SchemeTask(id task) : task_(Retained::retain(task)) {}

  void stop() { stopped_ = true; }

  void answer(const SchemeResponse& response) {
    if (stopped_) return;
    stopped_ = true;
    auto headers = response.headers;
    const bool has_type = std::any_of(headers.begin(), headers.end(),
                                      [](const auto& header) { return ascii::iequals(header.first, "content-type"); });
    if (!has_type) headers.emplace_back("Content-Type", response.content_type);
    AutoreleasePool pool;
    WKURLSchemeTask_respond(task_.get(), response.status, headers, response.body);
  }

  void fail(const std::string& message) {
    if (stopped_) return;
    stopped_ = true;
    AutoreleasePool pool;
    WKURLSchemeTask_fail(task_.get(), message);
  }

 private:
  Retained task_;
  bool stopped_ = false;
};

namespace {

// The handler's side of one request: answerable once, from any thread. An answer that
// never comes fails the request rather than leaving the page waiting.
template <typename Task>
class PendingAnswer {
 public:
  PendingAnswer(App& app, std::shared_ptr<Task> task) : app_(app), task_(std::move(task)) {}
  ~PendingAnswer() {
    if (answered_.exchange(true)) return;
    (void)app_.run_on_main_thread([task = std::move(task_)] { task->fail("no answer"); });
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  void answer(SchemeResponse response) {
    if (answered_.exchange(true)) return;
    (void)app_.run_on_main_thread(
        [task = std::move(task_), response = std::move(response)] { task->answer(response); });
  }

 private:
  App& app_;
  // Moved into the main-thread task that answers, so that the task object is released
  // on the main thread.
  std::shared_ptr<Task> task_;
  std::atomic<bool> answered_{false};
};


}  // namespace

void CocoaApp::start_scheme_task(id view, id task) {
  std::erase_if(scheme_tasks_, [](const auto& entry) { return entry.second.expired(); });
  auto state = std::make_shared<SchemeTask>(task);
  scheme_tasks_[task] = state;

  id ns_request = WKURLSchemeTask_request(task);
  id url = NSURLRequest_url(ns_request);
  SchemeRequest request;
  request.uri = NSURL_absolute_string(url);
  request.method = NSURLRequest_method(ns_request);
  request.headers = NSURLRequest_headers(ns_request);
  if (CocoaWebview* webview = find_webview(view)) {
    request.webview_label = webview->label();
    request.window_label = webview->window().label();
    request.page_url = webview->url().value_or("");
  }

  auto pending = std::make_shared<PendingAnswer<SchemeTask>>(*this, state);
  const std::string scheme = ascii::lower(NSURL_scheme(url));
  auto handler = builder_.schemes.find(scheme);
  if (handler == builder_.schemes.end()) return pending->answer(SchemeResponse{404, "text/plain", {}, {}});
  // Refused on the head alone, or handed to the handler. Neither HTTPBody nor
  // HTTPBodyStream is ever read: none of the shell's schemes takes a body.
  if (auto refusal = builder_.screen(scheme, request)) return pending->answer(std::move(*refusal));
  handler->second(request, [pending](SchemeResponse response) { pending->answer(std::move(response)); });
}

void CocoaApp::stop_scheme_task(id task) {
  auto it = scheme_tasks_.find(task);
  if (it == scheme_tasks_.end()) return;
  if (auto state = it->second.lock()) state->stop();
  scheme_tasks_.erase(it);
}

}  // namespace corvane::shell::cocoa
