/*
 * Checks the rules around a page's fetch: which headers it may not set, which origin it has, which
 * URLs its scope admits, and how a response head becomes JSON. The functions are called directly,
 * with no network involved. Scope patterns must be compiled before URLs can be tested, and both
 * compiling and the JSON conversion can fail with a message.
 */
#include <gtest/gtest.h>

#include "services/http_fetch/fetch_request.h"
#include "services/http_fetch/fetch_response.h"
#include "services/http_fetch/url_scope.h"

namespace corvane::http_fetch {
namespace {

using bridge::Json;

TEST(FetchRules, ForbiddenHeaderNames) {
  // Names are compared without regard to case, and `sec-` and `proxy-` are refused as prefixes.
  // The hyphen is part of the prefix, so `secret` and `proxy` stay allowed below.
  for (const char* name : {"Cookie", "HOST", "sec-fetch-mode", "Sec-CH-UA", "Proxy-Authorization", "proxy-x",
                           "Content-Length", "origin", "Referer", "TE", "via", "Accept-Encoding"})
    EXPECT_TRUE(is_forbidden_header(name)) << name;
  for (const char* name : {"X-Custom", "Accept", "Authorization", "Content-Type", "Range", "secret", "proxy"})
    EXPECT_FALSE(is_forbidden_header(name)) << name;
}

TEST(FetchRules, OriginOfThePage) {
  // The default port 443 is dropped, while 8443 stays. A page without a usable origin gives the
  // text `null`.
  const std::pair<const char*, const char*> cases[] = {
      {"corvane://localhost/index.html", "corvane://localhost"},
      {"https://app.example.com:8443/a?b#c", "https://app.example.com:8443"},
      {"https://app.example.com:443/", "https://app.example.com"},
      {"about:blank", "null"},
      {"not a url", "null"},
  };
  for (auto [page, origin] : cases) EXPECT_EQ(origin_of(page), origin) << page;
}

TEST(FetchRules, ScopePatternsAdmitWholeHostsAndHonourDenyLists) {
  bridge::UrlScope scope;
  scope.allow = {Json{{"url", "https://app.example.com/*"}}, Json("https://bare.example.com"),
                 Json{{"url", "https://root.example.com/"}}, Json{{"url", "https://api.example.com/v1/*"}}};
  scope.deny = {Json{{"url", "https://app.example.com/admin/*"}}};
  auto compiled = CompiledScope::compile(scope);
  ASSERT_TRUE(compiled) << compiled.error().message;
  const std::pair<const char*, bool> cases[] = {
      {"https://app.example.com/x?y#z", true},
      {"https://app.example.com/", true},
      {"http://app.example.com/x", false},
      {"https://app.example.com.evil.test/x", false},
      {"https://app.example.com/admin/users", false},
      {"https://bare.example.com/deep/path?q", true},
      {"https://root.example.com/any/where#f", true},
      {"https://api.example.com/v1/items?page=2", true},
      {"https://api.example.com/v2/items", false},
  };
  for (auto [url, admitted] : cases) EXPECT_EQ(compiled->admits(url), admitted) << url;

  // An empty scope admits nothing, so access has to be granted explicitly.
  EXPECT_FALSE(CompiledScope::compile({}).value().admits("https://app.example.com/"));
  auto relative = scope_pattern(Json{{"url", "/only/a/path"}});
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().message.starts_with("`/only/a/path` is not a valid URL pattern: "));
}

TEST(FetchRules, ResponseHeadersGroupByFirstAppearance) {
  net::ResponseHead head;
  head.status = 404;
  head.status_text = "Not Found";
  head.url = "https://example.com/final";
  head.headers = {{"Set-Cookie", "a=1"},
                  {"Content-Type", "text/plain"},
                  {"set-cookie", "b=2"},
                  {"X-Empty", ""},
                  {"SET-COOKIE", "c=3"}};
  auto json = fetch_response_json(head, 7);
  ASSERT_TRUE(json);
  // Names are lowercased and all values of one name move up to its first appearance, so the three
  // cookies precede `content-type`. Each value stays a separate pair, in order.
  EXPECT_EQ(json->dump(),
            R"({"status":404,"statusText":"Not Found","headers":[["set-cookie","a=1"],["set-cookie","b=2"],)"
            R"(["set-cookie","c=3"],["content-type","text/plain"],["x-empty",""]],)"
            R"("url":"https://example.com/final","rid":7})");

  // The byte 0xE9 opens a multi-byte UTF-8 sequence that never continues. It follows three
  // letters, hence index 3, and the whole response is refused.
  head.headers = {{"X-Name", "caf\xe9"}};
  auto refused = fetch_response_json(head, 8);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid utf-8 sequence starting at index 3");
}

}  // namespace
}  // namespace corvane::http_fetch
