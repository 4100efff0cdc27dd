#pragma once
// WKDownload (macOS 11.3 and later): a navigation or response WebKit saves to a file.

#include <cstdint>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// Whether the running WebKit has WKDownload (macOS 11.3 and later). Without it, WebKit
// cannot save a navigation, and nothing here may be sent.
bool WKDownload_supported();
// The address of the request that started the download.
std::string WKDownload_url(id download);
// The view the download came from; nil once that view is gone.
id WKDownload_web_view(id download);
// WebKit does not keep the delegate alive: its owner must.
void WKDownload_set_delegate(id download, id delegate);
// The bytes received so far: the completed unit count of its progress (NSProgress).
uint64_t WKDownload_received_bytes(id download);
// Stops the download; WebKit then reports it failed, cancelled.
void WKDownload_cancel(id download);

}  // namespace corvane::shell::cocoa
