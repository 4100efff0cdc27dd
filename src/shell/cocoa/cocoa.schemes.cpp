// The shell's own URL schemes: each request names the webview that sent it, goes through
// the shell's scheme dispatch, and is answered on the main thread, from whichever thread
// the handler answered on.

#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkurlschemetask.h"
#include "shell/scheme_dispatch.h"

namespace corvane::shell::cocoa {

// One request WebKit has started. Touched on the main thread only. Once WebKit has
// stopped it (the page went away), the task must not be answered.
class CocoaApp::SchemeTask {
 public:
  explicit SchemeTask(id task) : task_(Retained::retain(task)) {}

  void stop() { stopped_ = true; }

  void answer(const SchemeAnswer& answer) {
    if (stopped_) return;
    stopped_ = true;
    AutoreleasePool pool;
    WKURLSchemeTask_respond(task_.get(), answer.status, answer.headers, answer.body);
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

  // Neither HTTPBody nor HTTPBodyStream is ever read: none of the shell's schemes takes a
  // body. The outcome is handed over on the main thread, where the task is also let go.
  dispatch_scheme_request(builder_, request, [this, state](Result<SchemeAnswer> outcome) mutable {
    (void)run_on_main_thread([task = std::move(state), outcome = std::move(outcome)] {
      if (outcome) return task->answer(*outcome);
      task->fail(outcome.error().message);
    });
  });
}

void CocoaApp::stop_scheme_task(id task) {
  auto it = scheme_tasks_.find(task);
  if (it == scheme_tasks_.end()) return;
  if (auto state = it->second.lock()) state->stop();
  scheme_tasks_.erase(it);
}

}  // namespace corvane::shell::cocoa
