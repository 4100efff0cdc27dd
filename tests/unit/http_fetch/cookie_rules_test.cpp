/*
 * Checks the rules that take a Set-Cookie line to a decision about sending it. `parse_set_cookie`
 * turns the line into attributes, `make_cookie` combines those with the request's host, path and
 * time into a cookie or a refusal, and `cookie_applies` decides whether that cookie goes with a
 * later request. The path, domain and public suffix helpers are also tested alone. Most tests are
 * tables whose failure messages name the row's input.
 */
#include <gtest/gtest.h>

#include "services/http_fetch/cookie.h"
#include "services/http_fetch/public_suffix.h"

namespace corvane::http_fetch {
namespace {

// A fixed present, so that expected expiry times can be written out as constants.
const Time kNow = *parse_rfc3339("2030-01-01T00:00:00Z");

TEST(SetCookie, ParsesAttributesAndWritesThemInFileOrder) {
  struct Case {
    const char* header;
    const char* raw;  // the stored Set-Cookie form, or nullptr when refused
  };
  // Outer blanks are trimmed, an empty value is allowed but an empty name is not, and control
  // characters or invalid UTF-8 refuse the whole line. A bad attribute costs only itself, with one
  // twist: the last Path decides even when it is invalid, so `Path=/a; Path=b` ends with no path
  // at all. A Max-Age too large for 64 bits is held at the largest signed value.
  const Case cases[] = {
      {"a=1", "a=1"},
      {"  a  =  b c  ", "a=b c"},
      {"a=", "a="},
      {"a=1=2", "a=1=2"},
      {"=1", nullptr},
      {"novalue", nullptr},
      {"a\x01=1", nullptr},
      {"a=1\x7f", nullptr},
      {"a=\xff\xfe", nullptr},
      {"a=1; Domain=.Example.COM; Path=/x; Secure; HttpOnly; SameSite=lax; Partitioned; Max-Age=60; "
       "Expires=Wed, 21 Oct 2015 07:28:00 GMT; Unknown=1",
       "a=1; HttpOnly; SameSite=Lax; Partitioned; Secure; Path=/x; Domain=example.com; Max-Age=60; "
       "Expires=Wed, 21 Oct 2015 07:28:00 GMT"},
      {"a=1; secure; HTTPONLY; samesite=STRICT", "a=1; HttpOnly; SameSite=Strict; Secure"},
      {"a=1; SameSite=sideways", "a=1"},
      {"a=1; Path=relative", "a=1"},
      {"a=1; Path=/a; Path=b", "a=1"},
      {"a=1; Path=/a; Path=/b", "a=1; Path=/b"},
      {"a=1; Domain=", "a=1"},
      {"a=1; Domain=.", "a=1"},  // an empty domain: host-only, like none
      {"a=1; Max-Age=abc; Max-Age=1x", "a=1"},
      {"a=1; Max-Age=-5", "a=1; Max-Age=-5"},
      {"a=1; Max-Age=99999999999999999999999", "a=1; Max-Age=9223372036854775807"},
      {"a=1; Expires=not a date", "a=1"},
      {"a=1;;; ;Secure", "a=1; Secure"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_set_cookie(c.header);
    if (!c.raw) {
      EXPECT_FALSE(parsed) << c.header;
      // A refused line has no parsed value, so the checks below must not dereference it.
      continue;
    }
    ASSERT_TRUE(parsed) << c.header;
    EXPECT_EQ(parsed->to_string(), c.raw) << c.header;
    // The written form must parse back to itself, because the cookie file stores this text and
    // parses it again on load.
    EXPECT_EQ(parse_set_cookie(parsed->to_string())->to_string(), c.raw) << "reparsed " << c.header;
  }
}

TEST(CookiePaths, DefaultPathAndPathMatching) {
  // The default is everything before the last slash: `/a/b/c` gives `/a/b` and `/a/` gives `/a`.
  // When nothing would be left, or the path does not start with a slash, it is `/`.
  const std::pair<const char*, const char*> defaults[] = {
      {"", "/"}, {"/", "/"}, {"/a", "/"}, {"/a/", "/a"}, {"/a/b/c", "/a/b"}, {"x/y", "/"},
  };
  for (auto [request, expected] : defaults) EXPECT_EQ(default_path(request), expected) << request;

  struct Match {
    const char* request;
    const char* cookie;
    bool matches;
  };
  // A prefix counts only when it ends at a segment boundary, so `/a` covers `/a/b` but not `/ab`.
  // A cookie path of `/a/` does not cover `/a`, and case matters.
  const Match matches[] = {
      {"/", "/", true},      {"/a/b", "/", true}, {"/a/b", "/a", true},
      {"/a/b", "/a/", true}, {"/a", "/a", true},  {"/ab", "/a", false},
      {"/a", "/a/", false},  {"/A", "/a", false}, {"/a/b/c", "/a/b", true},
  };
  for (const auto& m : matches)
    EXPECT_EQ(path_matches(m.request, m.cookie), m.matches) << m.request << " vs " << m.cookie;
}

TEST(CookieDomains, DomainMatching) {
  struct Case {
    const char* host;
    const char* domain;
    bool matches;
  };
  // A parent domain matches only at a dot, which keeps `badexample.com` away from `example.com`.
  // The numeric `2.3.4` is refused even though it follows a dot, and an empty domain matches
  // nothing.
  const Case cases[] = {
      {"example.com", "example.com", true},
      {"www.example.com", "example.com", true},
      {"a.b.example.com", "example.com", true},
      {"badexample.com", "example.com", false},
      {"example.com", "www.example.com", false},
      {"1.2.3.4", "1.2.3.4", true},
      {"1.1.2.3.4", "2.3.4", false},
      {"[::1]", "[::1]", true},
      {"example.com", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(domain_matches(c.host, c.domain), c.matches) << c.host << " " << c.domain;
}

TEST(CookieDomains, PublicSuffixes) {
  // `unlistedtld` shows that a single unknown label is treated as a public suffix too.
  for (const char* suffix : {"com", "co.uk", "github.io", "unlistedtld"})
    EXPECT_TRUE(is_public_suffix(suffix));
  for (const char* domain : {"example.com", "example.co.uk", "corvane.com"})
    EXPECT_FALSE(is_public_suffix(domain));
}

TEST(MakeCookie, HostOnlySuffixAndRefusals) {
  struct Case {
    const char* header;
    const char* host;
    const char* path;
    bool stored;
    DomainKind kind;
    const char* domain;
    const char* cookie_path;
    bool path_from_attribute;
  };
  // Without a Domain attribute the cookie is tied to the exact host; with one it covers
  // subdomains, provided the host lies within that domain. In refused rows the columns after
  // `stored` are fillers.
  const Case cases[] = {
      {"a=1", "www.example.com", "/docs/page", true, DomainKind::HostOnly, "www.example.com", "/docs", false},
      {"a=1; Domain=example.com", "www.example.com", "/", true, DomainKind::Suffix, "example.com", "/",
       false},
      {"a=1; Domain=.EXAMPLE.com; Path=/p", "example.com", "/", true, DomainKind::Suffix, "example.com", "/p",
       true},
      {"a=1; Domain=other.com", "www.example.com", "/", false, {}, "", "", false},
      {"a=1; Domain=www.example.com", "example.com", "/", false, {}, "", "", false},
      {"a=1; Domain=com", "example.com", "/", false, {}, "", "", false},
      {"a=1; Domain=github.io", "me.github.io", "/", false, {}, "", "", false},
      // a public suffix that is the host itself makes a host-only cookie
      {"a=1; Domain=github.io", "github.io", "/", true, DomainKind::HostOnly, "github.io", "/", false},
      {"a=1; Domain=2.3.4", "1.2.3.4", "/", false, {}, "", "", false},
  };
  for (const auto& c : cases) {
    // The suffix check is passed in as a function: this test uses the real list, while the later
    // ones answer false to keep suffixes out of the picture.
    auto cookie = make_cookie(*parse_set_cookie(c.header), CookieRequest{true, c.host, c.path}, kNow,
                              [](std::string_view d) { return is_public_suffix(d); });
    ASSERT_EQ(cookie.has_value(), c.stored) << c.header << " from " << c.host;
    // The assertion above has matched the outcome to the row, so an empty result here is an
    // expected refusal.
    if (!cookie) continue;
    EXPECT_EQ(cookie->domain_kind, c.kind) << c.header;
    EXPECT_EQ(cookie->domain, c.domain) << c.header;
    EXPECT_EQ(cookie->path, c.cookie_path) << c.header;
    EXPECT_EQ(cookie->path_from_attribute, c.path_from_attribute) << c.header;
  }
}

TEST(MakeCookie, MaxAgeWinsOverExpires) {
  struct Case {
    const char* header;
    const char* expiry;  // nullptr: a session cookie
  };
  // Max-Age wins in either order. Sixty seconds from `kNow` gives 00:01:00, zero or less gives a
  // date in 1601 that has long passed, and a huge value stops at the end of year 9999 instead of
  // overflowing.
  const Case cases[] = {
      {"a=1", nullptr},
      {"a=1; Max-Age=60", "2030-01-01T00:01:00Z"},
      {"a=1; Expires=Fri, 01 Feb 2030 00:00:00 GMT", "2030-02-01T00:00:00Z"},
      {"a=1; Expires=Fri, 01 Feb 2030 00:00:00 GMT; Max-Age=60", "2030-01-01T00:01:00Z"},
      {"a=1; Max-Age=60; Expires=Fri, 01 Feb 2030 00:00:00 GMT", "2030-01-01T00:01:00Z"},
      {"a=1; Max-Age=0", "1601-01-01T00:00:00Z"},
      {"a=1; Max-Age=-1; Expires=Fri, 01 Feb 2030 00:00:00 GMT", "1601-01-01T00:00:00Z"},
      {"a=1; Max-Age=999999999999999", "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    auto cookie = make_cookie(*parse_set_cookie(c.header), CookieRequest{true, "example.com", "/"}, kNow,
                              [](std::string_view) { return false; });
    ASSERT_TRUE(cookie) << c.header;
    if (!c.expiry) {
      EXPECT_FALSE(cookie->expiry) << c.header;
    } else {
      ASSERT_TRUE(cookie->expiry) << c.header;
      EXPECT_EQ(format_rfc3339(*cookie->expiry), c.expiry) << c.header;
    }
  }
}

TEST(CookieApplies, DomainPathAndSecure) {
  // The result is dereferenced unchecked, so pass only headers that parse and that the given host
  // may set.
  auto cookie = [](const char* header, const char* host) {
    return *make_cookie(*parse_set_cookie(header), CookieRequest{true, host, "/"}, kNow,
                        [](std::string_view) { return false; });
  };
  Cookie host_only = cookie("a=1; Path=/app", "example.com");
  Cookie suffix = cookie("a=1; Domain=example.com", "example.com");
  Cookie secure = cookie("a=1; Secure", "example.com");
  struct Case {
    // Held by reference, so the cookies must outlive the table; they are declared before it for
    // that reason.
    const Cookie& cookie;
    CookieRequest request;
    bool applies;
  };
  // `/apple` fails against `/app` at the segment boundary. The suffix cookie is also sent over
  // plain http, since only the Secure attribute demands https.
  const Case cases[] = {
      {host_only, {true, "example.com", "/app"}, true},
      {host_only, {true, "example.com", "/app/x"}, true},
      {host_only, {true, "example.com", "/apple"}, false},
      {host_only, {true, "www.example.com", "/app"}, false},
      {suffix, {true, "www.example.com", "/"}, true},
      {suffix, {false, "example.com", "/any"}, true},
      {suffix, {true, "notexample.com", "/"}, false},
      {secure, {true, "example.com", "/"}, true},
      {secure, {false, "example.com", "/"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cookie_applies(c.cookie, c.request), c.applies)
        << c.cookie.raw.to_string() << " -> " << c.request.host << c.request.path;
}

}  // namespace
}  // namespace corvane::http_fetch
