#pragma once
// WKScriptMessage: what a page script posts to a message handler, with what WebKit reports
// of the frame that posted it.

#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// The page scripts' window.webkit.messageHandlers.<name> goes to `handler` (retained by the
// controller).
void WKUserContentController_add_script_message_handler(id controller, id handler, const std::string& name);

std::string WKScriptMessage_name(id message);
// The posted value into `text` when it is a string; false otherwise.
bool WKScriptMessage_text(id message, std::string& text);
id WKScriptMessage_web_view(id message);
bool WKScriptMessage_from_main_frame(id message);
// The sending frame's security origin as WebKit reports it, written as a URL
// ("https://host[:port]/"); empty when it has none.
std::string WKScriptMessage_origin(id message);

}  // namespace corvane::shell::cocoa
