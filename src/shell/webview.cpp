#include "shell/webview.h"

namespace corvane::shell {

void report_committed_load(Webview& webview, const std::string& url, int status,
                           const LoadCommittedHandler& committed, const LoadFailedHandler& failed) {
  // A server error still commits its page; for the shell it is a failed load.
  if (status >= 500 && status <= 599) {
    if (failed) {
      (void)failed(webview, LoadFailure{url, LoadFailureReason::ServerError, status,
                                        "the server answered " + std::to_string(status)});
    }
    return;
  }
  if (committed) committed(webview, url);
}

void report_web_process_gone(Webview& webview, WebProcessEnd end, const WebProcessGoneHandler& handler,
                             const std::function<void()>& reload) {
  if (handler) return handler(webview, end);
  reload();
}

}  // namespace corvane::shell
