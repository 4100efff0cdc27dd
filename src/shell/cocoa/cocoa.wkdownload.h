#pragma once
// WKDownload (macOS 11.3 and later): a navigation or response WebKit saves to a file.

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

}  // namespace corvane::shell::cocoa
