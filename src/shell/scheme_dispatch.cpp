/*
 * Carries a request to its scheme's handler and its outcome back to the engine.
 * dispatch_scheme_request wraps the sink in a shared PendingAnswer before it looks for a handler,
 * so the 404, the refusal and the handler's own response all pass through shape_answer and settle.
 * The responder given to the handler holds that PendingAnswer; when the last copy goes without an
 * answer, the destructor settles the request as failed.
 */
#include "shell/scheme_dispatch.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "base/ascii.h"

namespace corvane::shell {

namespace {

// The handler's side of one request: answerable once, from any thread. Let go of unanswered
// (the last copy of its responder gone), it fails the request.
class PendingAnswer {
 public:
  explicit PendingAnswer(SchemeAnswerSink sink) : sink_(std::move(sink)) {}
  ~PendingAnswer() { settle(fail("no answer")); }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  void settle(Result<SchemeAnswer> outcome) {
    // The exchange lets one caller through, whichever thread it is on; a second answer, and the
    // destructor's call after an answer, end here.
    if (settled_.exchange(true)) return;
    SchemeAnswerSink sink = std::move(sink_);
    sink(std::move(outcome));
  }

 private:
  SchemeAnswerSink sink_;
  std::atomic<bool> settled_{false};
};

}  // namespace

SchemeAnswer shape_answer(SchemeResponse response) {
  SchemeAnswer answer{response.status, std::move(response.content_type), std::move(response.headers),
                      std::move(response.body)};
  auto given = std::find_if(answer.headers.begin(), answer.headers.end(),
                            [](const auto& header) { return ascii::iequals(header.first, "Content-Type"); });
  if (given != answer.headers.end()) {
    answer.content_type = given->second;
  } else {
    answer.headers.emplace_back("Content-Type", answer.content_type);
  }
  return answer;
}

void dispatch_scheme_request(const Builder& builder, const SchemeRequest& request, SchemeAnswerSink sink) {
  // Shared because a std::function's captures must be copyable, which PendingAnswer is not.
  auto pending = std::make_shared<PendingAnswer>(std::move(sink));
  const std::string scheme = ascii::lower(std::string_view(request.uri).substr(0, request.uri.find(':')));
  auto handler = builder.schemes.find(scheme);
  if (handler == builder.schemes.end() || !handler->second)
    return pending->settle(shape_answer(SchemeResponse{404, "text/plain", {}, {}}));
  if (auto refusal = refuse_by_method(scheme, request.method))
    return pending->settle(shape_answer(std::move(*refusal)));
  handler->second(request,
                  [pending](SchemeResponse response) { pending->settle(shape_answer(std::move(response))); });
}

}  // namespace corvane::shell
