// What the engine reports about a webview's page that the page cannot report itself:
// a committed main-frame load (or its 5xx answer), a failed one, an ended web process.

#include "shell/gtk/gtk.load_errors.h"
#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

// The numbers the display-free mapping uses are GIO's and WebKit's.
static_assert(io_error::kCancelled == G_IO_ERROR_CANCELLED && io_error::kTimedOut == G_IO_ERROR_TIMED_OUT &&
              io_error::kHostNotFound == G_IO_ERROR_HOST_NOT_FOUND &&
              io_error::kPartialInput == G_IO_ERROR_PARTIAL_INPUT &&
              io_error::kHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE &&
              io_error::kNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE &&
              io_error::kConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED &&
              io_error::kProxyFailed == G_IO_ERROR_PROXY_FAILED &&
              io_error::kProxyAuthFailed == G_IO_ERROR_PROXY_AUTH_FAILED &&
              io_error::kProxyNeedAuth == G_IO_ERROR_PROXY_NEED_AUTH &&
              io_error::kProxyNotAllowed == G_IO_ERROR_PROXY_NOT_ALLOWED &&
              io_error::kConnectionClosed == G_IO_ERROR_CONNECTION_CLOSED &&
              io_error::kNotConnected == G_IO_ERROR_NOT_CONNECTED);
static_assert(network_error::kTransport == WEBKIT_NETWORK_ERROR_TRANSPORT &&
              network_error::kCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);

void GtkShellWebview::report_commit() {
  if (view_ == nullptr || !committed_url_) return;
  guint status = 0;
  if (WebKitWebResource* main = webkit_web_view_get_main_resource(view_)) {
    if (WebKitURIResponse* response = webkit_web_resource_get_response(main)) {
      status = webkit_uri_response_get_status_code(response);
    }
  }
  report_committed_load(*this, *committed_url_, static_cast<int>(status), load_committed_handler_,
                        load_failed_handler_);
}

gboolean GtkShellWebview::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                         gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  if (!self->load_failed_handler_) return FALSE;
  const LoadFailureReason reason = error != nullptr
                                       ? load_failure_reason(g_quark_to_string(error->domain), error->code)
                                       : LoadFailureReason::Other;
  LoadFailure failure{failing_uri != nullptr ? failing_uri : "", reason, 0,
                      error != nullptr ? error->message : ""};
  // True: the shell shows a page of its own, so the engine shows no error page.
  return self->load_failed_handler_(*self, failure) ? TRUE : FALSE;
}

void GtkShellWebview::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                                gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->view_ == nullptr) return;
  const WebProcessEnd end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessEnd::ExceededMemory
                                                                               : WebProcessEnd::Crashed;
  report_web_process_gone(*self, end, self->web_process_gone_handler_,
                          [view = self->view_] { webkit_web_view_reload(view); });
}

}  // namespace corvane::shell::gtk
