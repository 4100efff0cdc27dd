// Downloads on WKWebView. WebKit hands each download over once a navigation or response
// has become one (macOS 11.3 and later), and its webview tells where it came from; its
// delegate then asks where to write it (the application's listener names the file:
// Started), its progress is looked at while it runs (Progress), and the delegate reports
// its end (Finished or Failed).

#include <chrono>
#include <optional>

#include "base/log.h"
#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.load_errors.h"
#include "shell/cocoa/cocoa.quarantine.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkdownload.h"

namespace corvane::shell::cocoa {

CocoaDownloads::CocoaDownloads(CocoaApp& app) : app_(app) {
  delegate_ = make_instance(download_delegate_class(), this);
}

CocoaDownloads::~CocoaDownloads() {
  set_owner(delegate_.get(), nullptr);
  for (auto& [object, download] : downloads_) WKDownload_set_delegate(object, nullptr);
}

namespace {

// How often a running download's progress is looked at.
constexpr std::chrono::milliseconds kProgressInterval{500};

}  // namespace

void CocoaDownloads::follow(id download, const CocoaWebview& webview) {
  Tracked& tracked = downloads_[download];
  tracked.download = Retained::retain(download);
  tracked.identity.id = ++next_id_;
  tracked.identity.url = WKDownload_url(download);
  tracked.identity.webview_label = webview.label();
  webview.describe_download_origin(tracked.identity.url, tracked.identity);
  WKDownload_set_delegate(download, delegate_.get());
}

void CocoaDownloads::refuse(id url) {
  // Only where the download came from: its path and query may carry what is not the log's.
  log_line("shell", "a download from " + NSURL_scheme(url) + "://" + NSURL_host(url) +
                        " was refused: downloads need macOS 11.3 or later");
}

DownloadEvent CocoaDownloads::event_of(const Tracked& download, DownloadEventKind kind) const {
  DownloadEvent event = download.identity;
  event.kind = kind;
  return event;
}

void CocoaDownloads::deliver(DownloadEvent& event) {
  const DownloadListener& listener = app_.builder().downloads;
  if (listener) listener(app_, event);
}

void CocoaDownloads::decide_destination(id download, id response, id suggested_name, id completion) {
  auto it = downloads_.find(download);
  if (it == downloads_.end()) return call_block_with_object(completion, nullptr);
  std::string destination;
  DownloadEvent event = event_of(it->second, DownloadEventKind::Started);
  event.suggested_name = NSString_to_std(suggested_name);
  if (const int64_t length = NSURLResponse_expected_length(response); length > 0)
    event.expected_length = static_cast<uint64_t>(length);
  event.destination = &destination;
  deliver(event);
  if (destination.empty()) {
    // No file for it: WebKit cancels the download. Its end is nobody's news.
    Retained held = std::move(it->second.download);
    downloads_.erase(it);
    return call_block_with_object(completion, nullptr);
  }
  it->second.decided = true;
  it->second.file = destination;
  // WebKit creates the file and fails the download rather than write over one that is
  // there already: a path taken meanwhile is never replaced.
  call_block_with_object(completion, NSURL_file_from(destination));
  watch_progress(download, it->second.identity.id);
}

void CocoaDownloads::watch_progress(id download, uint64_t number) {
  (void)app_.run_on_main_thread_after(kProgressInterval, [this, download, number] {
    auto it = downloads_.find(download);
    // Ended meanwhile (another download may have its address now).
    if (it == downloads_.end() || it->second.identity.id != number) return;
    DownloadEvent event = event_of(it->second, DownloadEventKind::Progress);
    event.received = WKDownload_received_bytes(download);
    deliver(event);
    if (!event.cancel) return watch_progress(download, number);
    // The listener is done with it: WebKit's end that follows is not reported.
    Retained held = std::move(it->second.download);
    downloads_.erase(it);
    WKDownload_set_delegate(download, nullptr);
    WKDownload_cancel(download);
  });
}

std::optional<CocoaDownloads::Tracked> CocoaDownloads::end(id download) {
  auto it = downloads_.find(download);
  if (it == downloads_.end()) return std::nullopt;
  Tracked tracked = std::move(it->second);
  downloads_.erase(it);
  if (!tracked.decided) return std::nullopt;
  return tracked;
}

void CocoaDownloads::finished(id download) {
  if (std::optional<Tracked> tracked = end(download)) {
    // A file without the mark would open without Gatekeeper's check: it is not kept.
    if (!quarantine_download(tracked->file, tracked->identity.url, tracked->identity.page_url)) {
      DownloadEvent event = event_of(*tracked, DownloadEventKind::Failed);
      event.error = "the system did not mark the file as downloaded from the web";
      return deliver(event);
    }
    DownloadEvent event = event_of(*tracked, DownloadEventKind::Finished);
    deliver(event);
  }
}

void CocoaDownloads::failed(id download, id error) {
  std::optional<Tracked> tracked = end(download);
  if (!tracked) return;
  DownloadEvent event = event_of(*tracked, DownloadEventKind::Failed);
  event.error = NSError_description(error);
  event.cancelled = NSError_domain(error) == kURLErrorDomain && NSError_code(error) == url_error::kCancelled;
  deliver(event);
}

}  // namespace corvane::shell::cocoa
