/*
 * Answers a custom-scheme request from memory, with either a complete HTTP response or an error.
 * Each task takes one of the two, once: WebKit raises an exception for messages sent to a finished
 * task.
 */
#include "shell/cocoa/cocoa.wkurlschemetask.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

id WKURLSchemeTask_request(id task) { return msg(task, "request"_sel); }

void WKURLSchemeTask_respond(id task, int status,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::string& body) {
  id fields = NSMutableDictionary_new();
  for (const auto& [name, value] : headers)
    NSMutableDictionary_set(fields, NSString_from(name), NSString_from(value));
  // The response carries the request's own URL.
  Retained response = Retained::adopt(msg(msg(class_object("NSHTTPURLResponse"), "alloc"_sel),
                                          "initWithURL:statusCode:HTTPVersion:headerFields:"_sel,
                                          NSURLRequest_url(WKURLSchemeTask_request(task)),
                                          static_cast<NSInteger>(status), NSString_from("HTTP/1.1"), fields));
  // WebKit requires this order: response, then data, then finish. An empty body skips the data
  // message, and the task still finishes.
  msg<void>(task, "didReceiveResponse:"_sel, response.get());
  if (!body.empty()) msg<void>(task, "didReceiveData:"_sel, NSData_from(body));
  msg<void>(task, "didFinish"_sel);
}

void WKURLSchemeTask_fail(id task, const std::string& message) {
  msg<void>(task, "didFailWithError:"_sel, NSError_make(message));
}

}  // namespace corvane::shell::cocoa
