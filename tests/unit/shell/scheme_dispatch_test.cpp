// A request to one of the shell's schemes reaches the engine's answer the same way on every
// backend: found by its scheme, refused by its method or handled once, and shaped.

#include "shell/scheme_dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::shell {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(SchemeAnswer, OneContentTypeWithItsCharsetKept) {
  struct Row {
    const char* what;
    SchemeResponse response;
    std::string content_type;
    Headers headers;
  };
  const std::vector<Row> rows = {
      {"the answer's type, charset and all",
       {200, "text/html; charset=utf-8", {{"Cache-Control", "no-store"}}, "<p>"},
       "text/html; charset=utf-8",
       {{"Cache-Control", "no-store"}, {"Content-Type", "text/html; charset=utf-8"}}},
      {"a header of the handler's wins, in any case, and stays the only one",
       {200, "application/octet-stream", {{"content-type", "text/css; charset=utf-8"}}, ""},
       "text/css; charset=utf-8",
       {{"content-type", "text/css; charset=utf-8"}}},
      {"the default type", {}, "application/octet-stream", {{"Content-Type", "application/octet-stream"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SchemeAnswer answer = shape_answer(row.response);
    EXPECT_EQ(answer.status, row.response.status);
    EXPECT_EQ(answer.content_type, row.content_type);
    EXPECT_EQ(answer.headers, row.headers);
    EXPECT_EQ(answer.body, row.response.body);
  }
}

// How the test's handler answers: by its request's path.
void answer_by_path(const SchemeRequest& request, SchemeResponder respond) {
  const std::string path = request.uri.substr(request.uri.find("localhost") + 9);
  if (path == "/dropped") return;
  if (path == "/twice") {
    respond({201, "text/plain", {}, "first"});
    respond({202, "text/plain", {}, "second"});
    return;
  }
  respond({200, "text/html; charset=utf-8", {}, request.method + " " + path});
}

TEST(SchemeDispatch, FoundByScheme_RefusedByMethodOrHandled_AnsweredOnce) {
  Builder builder;
  int handled = 0;
  for (const char* scheme : {"corvane", "corvane-ipc"}) {
    builder.schemes[scheme] = [&handled](const SchemeRequest& request, SchemeResponder respond) {
      ++handled;
      answer_by_path(request, std::move(respond));
    };
  }
  struct Row {
    const char* uri;
    const char* method;
    bool handled;
    // The answer's status, Content-Type and body; a status of 0 for a failed request.
    int status;
    std::string content_type;
    std::string body;
  };
  const std::vector<Row> rows = {
      {"corvane://localhost/a.html", "GET", true, 200, "text/html; charset=utf-8", "GET /a.html"},
      {"CORVANE://localhost/a.html", "HEAD", true, 200, "text/html; charset=utf-8", "HEAD /a.html"},
      {"corvane://localhost/a.html", "POST", false, 405, "text/plain", ""},
      {"corvane-other://localhost/a", "GET", false, 404, "text/plain", ""},
      {"not a uri", "GET", false, 404, "text/plain", ""},
      {"corvane-ipc://localhost/call", "POST", true, 200, "text/html; charset=utf-8", "POST /call"},
      {"corvane://localhost/twice", "GET", true, 201, "text/plain", "first"},
      {"corvane://localhost/dropped", "GET", true, 0, "", "no answer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.uri);
    SchemeRequest request;
    request.uri = row.uri;
    request.method = row.method;
    const int handled_before = handled;
    std::vector<Result<SchemeAnswer>> outcomes;
    dispatch_scheme_request(builder, request, [&outcomes](Result<SchemeAnswer> outcome) {
      outcomes.push_back(std::move(outcome));
    });
    EXPECT_EQ(handled - handled_before, row.handled ? 1 : 0);
    ASSERT_EQ(outcomes.size(), 1u);
    const Result<SchemeAnswer>& outcome = outcomes[0];
    if (row.status == 0) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().message, row.body);
      continue;
    }
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->status, row.status);
    EXPECT_EQ(outcome->content_type, row.content_type);
    EXPECT_EQ(outcome->body, row.body);
    const auto types = std::count_if(outcome->headers.begin(), outcome->headers.end(),
                                     [](const auto& header) { return header.first == "Content-Type"; });
    EXPECT_EQ(types, 1);
  }
}

}  // namespace
}  // namespace corvane::shell
