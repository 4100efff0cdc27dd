// Downloads on WebKitGTK. Every download of a context is followed from download-started,
// where its webview tells where it came from: at decide-destination the application's
// listener names the file to write (Started); received-data reports its bytes (Progress),
// and the listener may cancel it there; the engine's failed and finished end it (Failed,
// or Finished when it did not fail first).

#include <libsoup/soup.h>

#include <cstdint>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

struct TrackedDownload {
  GtkShellApp* app;
  DownloadEvent identity;  // the id, address, webview and origin every event carries
  bool decided = false;    // the listener named a file, and has not cancelled it since
  bool failed = false;
};

TrackedDownload& tracked(gpointer data) { return *static_cast<TrackedDownload*>(data); }

DownloadEvent event_of(const TrackedDownload& download, DownloadEventKind kind) {
  DownloadEvent event = download.identity;
  event.kind = kind;
  return event;
}

void deliver(TrackedDownload& download, DownloadEvent& event) {
  const DownloadListener& listener = download.app->builder().downloads;
  if (listener) listener(*download.app, event);
}

gboolean on_decide_destination(WebKitDownload* engine_download, const gchar* suggested_name, gpointer data) {
  TrackedDownload& download = tracked(data);
  std::string destination;
  DownloadEvent event = event_of(download, DownloadEventKind::Started);
  event.suggested_name = suggested_name != nullptr ? suggested_name : "";
  if (WebKitURIResponse* response = webkit_download_get_response(engine_download)) {
    if (const guint64 length = webkit_uri_response_get_content_length(response); length > 0)
      event.expected_length = length;
  }
  event.destination = &destination;
  deliver(download, event);
  download.decided = !destination.empty();
  if (!download.decided) {
    webkit_download_cancel(engine_download);
    return TRUE;
  }
  // The engine creates the file exclusively: a path taken meanwhile fails the download
  // rather than being written over.
  webkit_download_set_allow_overwrite(engine_download, FALSE);
  webkit_download_set_destination(engine_download, destination.c_str());
  return TRUE;
}

void on_received_data(WebKitDownload* engine_download, guint64, gpointer data) {
  TrackedDownload& download = tracked(data);
  if (!download.decided) return;
  DownloadEvent event = event_of(download, DownloadEventKind::Progress);
  event.received = webkit_download_get_received_data_length(engine_download);
  deliver(download, event);
  if (!event.cancel) return;
  // The listener is done with it: the engine's end that follows is not reported.
  download.decided = false;
  webkit_download_cancel(engine_download);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  TrackedDownload& download = tracked(data);
  download.failed = true;
  if (!download.decided) return;
  DownloadEvent event = event_of(download, DownloadEventKind::Failed);
  event.error = error != nullptr ? error->message : "";
  event.cancelled = error != nullptr &&
                    g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  deliver(download, event);
}

void on_finished(WebKitDownload*, gpointer data) {
  TrackedDownload& download = tracked(data);
  // The engine ends a failed download with finished too.
  if (download.failed || !download.decided) return;
  DownloadEvent event = event_of(download, DownloadEventKind::Finished);
  deliver(download, event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* engine_download, gpointer data) {
  static uint64_t next_id = 0;
  auto* app = static_cast<GtkShellApp*>(data);
  auto tracked = std::make_unique<TrackedDownload>(TrackedDownload{app, {}});
  TrackedDownload* download = tracked.get();
  download->identity.id = ++next_id;
  if (WebKitURIRequest* request = webkit_download_get_request(engine_download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) download->identity.url = uri;
  }
  if (GtkShellWebview* webview = app->find_webview(webkit_download_get_web_view(engine_download))) {
    download->identity.webview_label = webview->label();
    webview->describe_download_origin(download->identity.url, download->identity);
  }
  // The record lives as long as the engine's download object.
  g_object_set_data_full(G_OBJECT(engine_download), "corvane-download", hand_over(std::move(tracked)),
                         destroy_notify<TrackedDownload>);
  g_signal_connect(engine_download, "decide-destination", G_CALLBACK(on_decide_destination), download);
  g_signal_connect(engine_download, "received-data", G_CALLBACK(on_received_data), download);
  g_signal_connect(engine_download, "failed", G_CALLBACK(on_failed), download);
  g_signal_connect(engine_download, "finished", G_CALLBACK(on_finished), download);
}

}  // namespace

void follow_downloads(GtkShellApp& app, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

std::string_view content_disposition(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition != nullptr ? std::string_view(disposition) : std::string_view();
}

}  // namespace corvane::shell::gtk
