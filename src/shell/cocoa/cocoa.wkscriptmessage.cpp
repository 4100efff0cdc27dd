/*
 * Registers handlers for page messages and takes received messages apart: name, text, view and
 * sending frame. A missing frame counts as not the main frame and has an empty origin.
 */
#include "shell/cocoa/cocoa.wkscriptmessage.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

void WKUserContentController_add_script_message_handler(id controller, id handler, const std::string& name) {
  msg<void>(controller, "addScriptMessageHandler:name:"_sel, handler, NSString_from(name));
}

std::string WKScriptMessage_name(id message) { return NSString_to_std(msg(message, "name"_sel)); }

bool WKScriptMessage_text(id message, std::string& text) {
  id body = msg(message, "body"_sel);
  // Scripts may also post numbers, arrays, dictionaries or null; for those `text` stays untouched.
  if (body == nullptr || msg<BOOL>(body, "isKindOfClass:"_sel, class_object("NSString")) == NO) return false;
  text = NSString_to_std(body);
  return true;
}

id WKScriptMessage_web_view(id message) { return msg(message, "webView"_sel); }

bool WKScriptMessage_from_main_frame(id message) {
  id frame = msg(message, "frameInfo"_sel);
  return frame != nullptr && msg<BOOL>(frame, "isMainFrame"_sel) != NO;
}

std::string WKScriptMessage_origin(id message) {
  id frame = msg(message, "frameInfo"_sel);
  id origin = frame != nullptr ? msg(frame, "securityOrigin"_sel) : nullptr;
  if (origin == nullptr) return {};
  const std::string scheme = NSString_to_std(msg(origin, "protocol"_sel));
  const std::string host = NSString_to_std(msg(origin, "host"_sel));
  // An origin without a host, such as that of a file: page, has no URL form here.
  if (scheme.empty() || host.empty()) return {};
  const NSInteger port = msg<NSInteger>(origin, "port"_sel);
  // WebKit reports port 0 for the scheme's default port, so 0 adds nothing while 8080 adds
  // ":8080".
  return scheme + "://" + host + (port != 0 ? ":" + std::to_string(port) : "") + "/";
}

}  // namespace corvane::shell::cocoa
