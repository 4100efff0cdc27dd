// Downloads on WKWebView, reported through a DownloadTracker. WebKit hands each download
// over once a navigation or response has become one (macOS 11.3 and later), and its
// webview tells where it came from; its delegate then asks where to write it (the
// application's listener names the file: Started), its progress is looked at while it
// runs (Progress), and the delegate reports its end (Finished or Failed).

#include <chrono>
#include <optional>
#include <string>

#include "base/log.h"
#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.load_errors.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkdownload.h"

namespace corvane::shell::cocoa {

CocoaDownloads::CocoaDownloads(CocoaApp& app) : app_(app), tracker_(app, app.builder().downloads) {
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
  DownloadEvent identity;
  identity.url = WKDownload_url(download);
  identity.webview_label = webview.label();
  webview.describe_download_origin(identity.url, identity);
  downloads_[download] = Followed{Retained::retain(download), tracker_.follow(std::move(identity))};
  WKDownload_set_delegate(download, delegate_.get());
}

void CocoaDownloads::refuse(id url) {
  // Only where the download came from: its path and query may carry what is not the log's.
  log_line("shell", "a download from " + NSURL_scheme(url) + "://" + NSURL_host(url) +
                        " was refused: downloads need macOS 11.3 or later");
}

void CocoaDownloads::decide_destination(id download, id response, id suggested_name, id completion) {
  auto it = downloads_.find(download);
  if (it == downloads_.end()) return call_block_with_object(completion, nullptr);
  std::optional<uint64_t> expected_length;
  if (const int64_t length = NSURLResponse_expected_length(response); length > 0)
    expected_length = static_cast<uint64_t>(length);
  const uint64_t number = it->second.id;
  const std::optional<std::string> destination =
      tracker_.start(number, NSString_to_std(suggested_name), expected_length);
  if (!destination) {
    // No file for it: WebKit cancels the download. Its end is nobody's news.
    Retained held = std::move(it->second.download);
    downloads_.erase(it);
    return call_block_with_object(completion, nullptr);
  }
  // WebKit creates the file and fails the download rather than write over one that is
  // there already: a path taken meanwhile is never replaced.
  call_block_with_object(completion, NSURL_file_from(*destination));
  watch_progress(download, number);
}

void CocoaDownloads::watch_progress(id download, uint64_t number) {
  (void)app_.run_on_main_thread_after(kProgressInterval, [this, download, number] {
    // Ended meanwhile (another download may have its address now).
    if (!tracker_.running(number)) return;
    if (!tracker_.progress(number, WKDownload_received_bytes(download)))
      return watch_progress(download, number);
    // The listener is done with it: WebKit's end that follows is not reported.
    auto it = downloads_.find(download);
    if (it == downloads_.end()) return;
    Retained held = std::move(it->second.download);
    downloads_.erase(it);
    WKDownload_set_delegate(download, nullptr);
    WKDownload_cancel(download);
  });
}

std::optional<uint64_t> CocoaDownloads::end(id download) {
  auto it = downloads_.find(download);
  if (it == downloads_.end()) return std::nullopt;
  const uint64_t number = it->second.id;
  downloads_.erase(it);
  return number;
}

void CocoaDownloads::finished(id download) {
  if (std::optional<uint64_t> number = end(download)) tracker_.finish(*number);
}

void CocoaDownloads::failed(id download, id error) {
  if (std::optional<uint64_t> number = end(download)) {
    tracker_.fail(*number, NSError_description(error),
                  NSError_domain(error) == kURLErrorDomain && NSError_code(error) == url_error::kCancelled);
  }
}

}  // namespace corvane::shell::cocoa
