#pragma once
// Named message channels from a window's page scripts to the shell, apart from the command
// bridge. A page script posts with window.webkit.messageHandlers.<name>.postMessage(text),
// where text is JSON it made itself. Everything about the sender besides the text is what
// the engine reports, never what the page says: the policy decides from those.

#include <functional>
#include <string>

namespace corvane::shell {

class Webview;

struct PageMessage {
  std::string body;         // the posted text
  bool main_frame = false;  // posted by the top-level frame
  // Where the sending frame's document comes from: its URL, or its security origin where
  // the engine reports only that.
  std::string frame_url;
};

// `sender`: the webview that carries the page; called on the main thread.
using PageChannelHandler = std::function<void(Webview& sender, const PageMessage&)>;

}  // namespace corvane::shell
