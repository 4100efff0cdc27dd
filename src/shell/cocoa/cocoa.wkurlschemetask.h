#pragma once
// WKURLSchemeTask: one request to a URL scheme of ours, answered with an HTTP response.

#include <string>
#include <utility>
#include <vector>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

id WKURLSchemeTask_request(id task);
// Answers with status, headers and body, and finishes the task.
void WKURLSchemeTask_respond(id task, int status,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::string& body);
void WKURLSchemeTask_fail(id task, const std::string& message);

}  // namespace corvane::shell::cocoa
