#include "shell/cocoa/cocoa.wkurlschemetask.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

id WKURLSchemeTask_request(id task) { return msg(task, "request"); }

void WKURLSchemeTask_respond(id task, int status,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::string& body) {
  id fields = NSMutableDictionary_new();
  for (const auto& [name, value] : headers)
    NSMutableDictionary_set(fields, NSString_from(name), NSString_from(value));
  Retained response = Retained::adopt(
      msg(msg(class_object("NSHTTPURLResponse"), "alloc"),
          "initWithURL:statusCode:HTTPVersion:headerFields:", NSURLRequest_url(WKURLSchemeTask_request(task)),
          static_cast<NSInteger>(status), NSString_from("HTTP/1.1"), fields));
  msg<void>(task, "didReceiveResponse:", response.get());
  if (!body.empty()) msg<void>(task, "didReceiveData:", NSData_from(body));
  msg<void>(task, "didFinish");
}

void WKURLSchemeTask_fail(id task, const std::string& message) {
  msg<void>(task, "didFailWithError:", NSError_make(message));
}

}  // namespace corvane::shell::cocoa
