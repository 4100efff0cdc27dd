#include "shell/cocoa/cocoa.wkdownload.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

// Asked of the runtime, not of the system's version: WebKit has the class exactly where it
// can download, whatever version an SDK marks it with (11.3 in newer SDKs, 12.0 in older).
bool WKDownload_supported() {
  static const bool supported = objc_getClass("WKDownload") != nullptr;
  return supported;
}

std::string WKDownload_url(id download) {
  return NSURL_absolute_string(NSURLRequest_url(msg(download, "originalRequest"_sel)));
}

id WKDownload_web_view(id download) { return msg(download, "webView"_sel); }

void WKDownload_set_delegate(id download, id delegate) { msg<void>(download, "setDelegate:"_sel, delegate); }

uint64_t WKDownload_received_bytes(id download) {
  const int64_t completed = msg<int64_t>(msg(download, "progress"_sel), "completedUnitCount"_sel);
  return completed > 0 ? static_cast<uint64_t>(completed) : 0;
}

// -[WKDownload cancel:] takes a nullable completion block (the resume data, not wanted).
void WKDownload_cancel(id download) { msg<void>(download, "cancel:"_sel, static_cast<id>(nullptr)); }

}  // namespace corvane::shell::cocoa
