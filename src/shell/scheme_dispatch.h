#pragma once
// The way of a request for one of the shell's own schemes, the same on every backend: a
// scheme without a handler is answered 404; a request refused by its method
// (refuse_by_method) gets the refusal; any other goes to its scheme's handler, which judges
// it. Whatever the answer, the engine gets it in one shape: the status, the headers with
// exactly one Content-Type, and the body. A handler that lets its request go unanswered
// fails it, so that no page waits for ever.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/app.h"

namespace corvane::shell {

// An answer as the engine is to get it.
struct SchemeAnswer {
  int status = 200;
  // The Content-Type, parameters (such as the charset) and all: "text/html; charset=utf-8".
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // the Content-Type among them, once
  std::string body;
};

// `response` in the engine's shape: the handler's headers, and its content type as the
// Content-Type unless a header of the handler's already gives one.
SchemeAnswer shape_answer(SchemeResponse response);

// Takes the request's answer, or the reason there is none. Called exactly once, on the
// thread that answered (or let go of) the request; it may move what it holds.
using SchemeAnswerSink = std::function<void(Result<SchemeAnswer>)>;

// Runs `request` (its scheme taken from its URI, in any case) and hands the outcome to
// `sink`. The backend has filled in the request from what the engine reports.
void dispatch_scheme_request(const Builder& builder, const SchemeRequest& request, SchemeAnswerSink sink);

}  // namespace corvane::shell
