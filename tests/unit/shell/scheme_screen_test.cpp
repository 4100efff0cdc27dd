// Requests to the shell's content schemes are judged by their methods before a handler sees them.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/app_config.h"
#include "fake_shell.h"
#include "shell/app.h"

namespace corvane::fake {
namespace {

TEST(SchemeScreen, ContentSchemesServeOnlyGetAndHeadAndRefuseTheRestBeforeTheirHandler) {
  shell::Builder builder;
  std::map<std::string, int> handled;
  for (const std::string scheme : {"corvane", "corvane-asset", "corvane-ipc"}) {
    builder.schemes[scheme] = [&handled, scheme](const shell::SchemeRequest&,
                                                 shell::SchemeResponder respond) {
      ++handled[scheme];
      respond({});
    };
  }
  auto runtime = build_fake_runtime(builder, AppConfig{});
  ASSERT_TRUE(runtime) << runtime.error().message;

  struct Case {
    std::string uri;
    std::string method;
    int status;
  };
  const std::vector<Case> cases = {
      {"corvane://localhost/index.html", "GET", 200},
      {"corvane://localhost/index.html", "HEAD", 200},
      {"corvane-asset://localhost/tmp/x.png", "GET", 200},
      {"corvane-asset://localhost/tmp/x.png", "HEAD", 200},
      // Methods are case-sensitive: a page's "get" is not a GET.
      {"corvane://localhost/", "get", 405},
      {"corvane://localhost/", "POST", 405},
      {"corvane://localhost/", "PUT", 405},
      {"corvane://localhost/", "DELETE", 405},
      {"corvane://localhost/", "OPTIONS", 405},
      {"corvane://localhost/", "PATCH", 405},
      {"corvane-asset://localhost/tmp/x.png", "POST", 405},
      {"corvane-asset://localhost/tmp/x.png", "OPTIONS", 405},
      // Other schemes judge their requests themselves.
      {"corvane-ipc://localhost/invoke", "POST", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.uri);
    const std::string scheme = c.uri.substr(0, c.uri.find(':'));
    const int handled_before = handled[scheme];
    auto response = (*runtime)->fake_app().fetch_scheme(c.uri, "main", c.method);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, c.status);
    const bool refused = c.status == 405;
    EXPECT_EQ(handled[scheme] - handled_before, refused ? 0 : 1);
    if (refused) {
      EXPECT_EQ(response->headers, (std::vector<std::pair<std::string, std::string>>{
                                       {"Allow", "GET, HEAD"}, {"Content-Type", "text/plain"}}));
      EXPECT_TRUE(response->body.empty());
    }
  }
}

}  // namespace
}  // namespace corvane::fake
