// Downloads on WebKitGTK, reported through the application's DownloadTracker. Every
// download of a context is followed from download-started, where its webview tells where it
// came from: at decide-destination the listener names the file to write (Started);
// received-data reports its bytes (Progress), and the listener may cancel it there; the
// engine's failed and finished end it (Failed, or Finished when it did not fail first).

#include <libsoup/soup.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

// What the engine's download object carries for its signals: the application's number of it.
struct FollowedDownload {
  GtkShellApp* app;
  uint64_t id;
};

FollowedDownload& followed(gpointer data) { return *static_cast<FollowedDownload*>(data); }

gboolean on_decide_destination(WebKitDownload* engine_download, const gchar* suggested_name, gpointer data) {
  FollowedDownload& download = followed(data);
  std::optional<uint64_t> expected_length;
  if (WebKitURIResponse* response = webkit_download_get_response(engine_download)) {
    if (const guint64 length = webkit_uri_response_get_content_length(response); length > 0)
      expected_length = length;
  }
  const std::optional<std::string> destination = download.app->downloads().start(
      download.id, suggested_name != nullptr ? suggested_name : "", expected_length);
  if (!destination) {
    webkit_download_cancel(engine_download);
    return TRUE;
  }
  // The engine creates the file exclusively: a path taken meanwhile fails the download
  // rather than being written over.
  webkit_download_set_allow_overwrite(engine_download, FALSE);
  webkit_download_set_destination(engine_download, destination->c_str());
  return TRUE;
}

void on_received_data(WebKitDownload* engine_download, guint64, gpointer data) {
  FollowedDownload& download = followed(data);
  if (download.app->downloads().progress(download.id,
                                         webkit_download_get_received_data_length(engine_download)))
    webkit_download_cancel(engine_download);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  FollowedDownload& download = followed(data);
  const bool cancelled = error != nullptr && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                             WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  download.app->downloads().fail(download.id, error != nullptr ? error->message : "", cancelled);
}

// The engine ends a failed download with finished too; the tracker has forgotten it by then.
void on_finished(WebKitDownload*, gpointer data) {
  FollowedDownload& download = followed(data);
  download.app->downloads().finish(download.id);
}

void on_download_started(WebKitWebContext*, WebKitDownload* engine_download, gpointer data) {
  auto* app = static_cast<GtkShellApp*>(data);
  DownloadEvent identity;
  if (WebKitURIRequest* request = webkit_download_get_request(engine_download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) identity.url = uri;
  }
  if (GtkShellWebview* webview = app->find_webview(webkit_download_get_web_view(engine_download))) {
    identity.webview_label = webview->label();
    webview->describe_download_origin(identity.url, identity);
  }
  auto download =
      std::make_unique<FollowedDownload>(FollowedDownload{app, app->downloads().follow(std::move(identity))});
  gpointer signal_data = download.get();
  // The record lives as long as the engine's download object.
  g_object_set_data_full(G_OBJECT(engine_download), "corvane-download", hand_over(std::move(download)),
                         destroy_notify<FollowedDownload>);
  g_signal_connect(engine_download, "decide-destination", G_CALLBACK(on_decide_destination), signal_data);
  g_signal_connect(engine_download, "received-data", G_CALLBACK(on_received_data), signal_data);
  g_signal_connect(engine_download, "failed", G_CALLBACK(on_failed), signal_data);
  g_signal_connect(engine_download, "finished", G_CALLBACK(on_finished), signal_data);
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
