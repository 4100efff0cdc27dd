// What the engine reports about a webview's page that the page cannot report itself:
// a committed main-frame load (or its 5xx answer), a failed one, an ended web process.

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

LoadFailureReason io_error_reason(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED:
      return LoadFailureReason::Cancelled;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return LoadFailureReason::Offline;
    case G_IO_ERROR_CONNECTION_REFUSED:
      return LoadFailureReason::ConnectionRefused;
    case G_IO_ERROR_TIMED_OUT:
      return LoadFailureReason::TimedOut;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return LoadFailureReason::HostNotFound;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_PARTIAL_INPUT:  // the connection ended before an answer
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NEED_AUTH:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:
      return LoadFailureReason::ConnectionFailed;
    default:
      return LoadFailureReason::Other;
  }
}

// The engine passes the network layer's errors through with their own domains.
LoadFailureReason failure_reason(const GError* error) {
  if (error == nullptr) return LoadFailureReason::Other;
  if (error->domain == G_IO_ERROR) return io_error_reason(error->code);
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureReason::HostNotFound;
  if (error->domain == G_TLS_ERROR) return LoadFailureReason::Tls;
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadFailureReason::Cancelled;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return LoadFailureReason::Cancelled;
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return LoadFailureReason::ConnectionFailed;
      default:
        return LoadFailureReason::Other;
    }
  }
  return LoadFailureReason::Other;
}

}  // namespace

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
  LoadFailure failure{failing_uri != nullptr ? failing_uri : "", failure_reason(error), 0,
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
