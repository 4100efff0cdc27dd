// Behaviour the web-platform-tests data does not cover: error texts, setters,
// form-urlencoded round trips, the percent-encode helpers and long inputs.

#include "url/url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/percent_encode.h"
#include "url/url_pattern.h"

namespace corvane::url {
namespace {

TEST(UrlErrors, MessagesNameTheProblem) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"not a url", "relative URL without a base"},
      {"https://exa mple.com/", "invalid domain character"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://example.com:99999/", "port number out of range"},
      {"https://example.com:8o/", "invalid port number"},
      {"https://", "empty host"},
      {"https://1.2.3.256/", "IPv4 address out of range"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_FALSE(url) << c.input;
    EXPECT_EQ(url.error().message, c.message) << c.input;
  }
  auto relative = Url::parse("x", "mailto:a@b");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message, "relative URL with a cannot-be-a-base base");
  auto bad_base = Url::parse("x", "nope");
  ASSERT_FALSE(bad_base);
  EXPECT_EQ(bad_base.error().message, "invalid base URL: relative URL without a base");
}

TEST(UrlGetters, NullAndEmptyHostsAndPorts) {
  auto file = Url::parse("file:///etc/hosts");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->has_host());
  EXPECT_EQ(file->hostname(), "");
  auto mail = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_FALSE(mail->has_host());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_EQ(mail->origin(), "null");
  auto https = Url::parse("HTTPS://Example.COM:443/a/../b?x#y");
  ASSERT_TRUE(https);
  EXPECT_EQ(https->href(), "https://example.com/b?x#y");
  EXPECT_EQ(https->port_number(), std::nullopt);
  EXPECT_EQ(https->origin(), "https://example.com");
  EXPECT_EQ(https->query(), "x");
  auto custom = Url::parse("https://example.com:8443/");
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->port_number(), 8443);
  EXPECT_EQ(custom->host(), "example.com:8443");
}

TEST(UrlSetters, SearchAndHashFollowTheAttributeSetters) {
  auto url = Url::parse("https://example.com/p?old#frag");
  ASSERT_TRUE(url);
  url->set_search("?a=b c&'q'");
  EXPECT_EQ(url->href(), "https://example.com/p?a=b%20c&%27q%27#frag");
  url->set_search("");
  EXPECT_EQ(url->query(), std::nullopt);
  EXPECT_EQ(url->href(), "https://example.com/p#frag");
  url->set_query("");
  EXPECT_EQ(url->href(), "https://example.com/p?#frag");
  url->set_hash("#x y");
  EXPECT_EQ(url->href(), "https://example.com/p?#x%20y");
  url->set_username("us er");
  url->set_password("p@ss");
  EXPECT_EQ(url->href(), "https://us%20er:p%40ss@example.com/p?#x%20y");
  auto mail = Url::parse("mailto:x@y");
  ASSERT_TRUE(mail);
  mail->set_username("ignored");
  EXPECT_EQ(mail->href(), "mailto:x@y");
}

TEST(FormUrlencoded, ParsesAndRoundTrips) {
  const FormPairs parsed = parse_form_urlencoded("a=1&&b=x+y%20z&c&=v&d=%ZZ&e=%E2%82%AC&f=%FF");
  const FormPairs expected = {{"a", "1"},   {"b", "x y z"},  {"c", ""},      {"", "v"},
                              {"d", "%ZZ"}, {"e", "\u20AC"}, {"f", "\uFFFD"}};
  EXPECT_EQ(parsed, expected);

  const FormPairs original = {
      {"q", "a b&c=d"}, {"emoji", "\xF0\x9F\x98\x80"}, {"safe", "*-._"}, {"unsafe", "~!'()+,/:;"}};
  const std::string body = serialize_form_urlencoded(original);
  EXPECT_EQ(body, "q=a+b%26c%3Dd&emoji=%F0%9F%98%80&safe=*-._&unsafe=%7E%21%27%28%29%2B%2C%2F%3A%3B");
  EXPECT_EQ(parse_form_urlencoded(body), original);
}

TEST(PercentEncode, ComponentSetForPlaceholderValues) {
  EXPECT_EQ(percent_encode("1.2.3 beta/x?y#z&w=v", EncodeSet::component), "1.2.3%20beta%2Fx%3Fy%23z%26w%3Dv");
  EXPECT_EQ(percent_encode("linux-x86_64~", EncodeSet::component), "linux-x86_64~");
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
  // A truncated sequence is one U+FFFD; an encoded surrogate is one per byte.
  EXPECT_EQ(to_valid_utf8("a\xC3(\xED\xA0\x80z"), "a\uFFFD(\uFFFD\uFFFD\uFFFDz");
}

TEST(UrlPatternScopes, PatternsTheBridgeUses) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://*", "https://example.com/a/b?c=d#e", true},
      {"https://*", "http://example.com/", false},
      {"mailto:*", "mailto:someone@example.com?subject=hi", true},
      {"mailto:*", "tel:+123", false},
      {"https://app.example.com/*", "https://app.example.com/x/y?q#h", true},
      {"https://app.example.com/*", "https://app.example.com", true},
      {"https://app.example.com/*", "https://evil.example.com/", false},
      {"https://app.example.com/*", "https://app.example.com.evil.net/", false},
      {"https://app.example.com/*", "https://app.example.com:8443/", false},
      {"https://*.example.com/*", "https://a.b.example.com/", true},
      {"https://*", "not a url", false},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPatternErrors, InvalidPatternsGiveAReason) {
  const char* cases[] = {"/relative/only", "https://example.com/:id/:id", "https://(", "https://*/(?R)",
                         "https://ex ample.com/"};
  for (const char* text : cases) {
    auto pattern = UrlPattern::parse(text);
    ASSERT_FALSE(pattern) << text;
    EXPECT_FALSE(pattern.error().message.empty()) << text;
  }
  EXPECT_EQ(UrlPattern::parse("/x").error().message, "relative pattern without a base URL");
  EXPECT_EQ(UrlPattern::parse("https://example.com/:id/:id").error().message,
            "invalid pathname pattern: duplicate group name \"id\"");
}

// Regular expression groups mean what they mean in ECMAScript: PCRE2-only syntax is an
// error, and class set operations (which PCRE2 lacks) still work.
TEST(UrlPatternRegexp, EcmascriptSemantics) {
  const char* rejected[] = {"/((?R))",  "/(\\H)",     "/(a*+)",   "/(a{)", "/(a})",   "/(a])",
                            "/((?i)a)", "/(\\Qa\\E)", "/((?>a))", "/([a)", "/(?<x>a)"};
  for (const char* pathname : rejected) {
    UrlPatternInit init;
    init.pathname = pathname;
    EXPECT_FALSE(UrlPattern::from_init(init)) << pathname;
  }
  struct Case {
    const char* pathname;
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"/([\\d&&[0-1]])", "/1", true},     {"/([\\d&&[0-1]])", "/2", false},
      {"/([[a-z]--[aeiou]])", "/b", true}, {"/([[a-z]--[aeiou]])", "/e", false},
      {"/([^[a-z]--a])", "/a", true},      {"/([^[a-z]--a])", "/b", false},
      {"/([[0-3][x-z]])", "/y", true},     {"/([[0-3][x-z]])", "/5", false},
      {"/(\\u{61}+)", "/aaa", true},       {"/(a{2,3})", "/aaaa", false},
      {"/(a(?=b)b)", "/ab", true},         {"/(a(?<x>b))", "/ab", true},
  };
  for (const auto& c : cases) {
    UrlPatternInit init;
    init.pathname = c.pathname;
    auto pattern = UrlPattern::from_init(init);
    ASSERT_TRUE(pattern) << c.pathname << ": " << pattern.error().message;
    UrlPatternInit input;
    input.pathname = c.input;
    EXPECT_EQ(pattern->test(input), c.matches) << c.pathname << " vs " << c.input;
  }
}

TEST(UrlPatternExec, ReportsNamedGroups) {
  auto pattern = UrlPattern::parse("https://:sub.example.com/items/:id(\\d+)/:rest*");
  ASSERT_TRUE(pattern);
  auto result = pattern->exec("https://shop.example.com/items/42/a/b");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->hostname.groups.size(), 1u);
  EXPECT_EQ(result->hostname.groups[0].second, "shop");
  ASSERT_EQ(result->pathname.groups.size(), 2u);
  EXPECT_EQ(result->pathname.groups[0], (std::pair<std::string, std::optional<std::string>>{"id", "42"}));
  EXPECT_EQ(result->pathname.groups[1].second, "a/b");
  EXPECT_FALSE(pattern->test("https://shop.example.com/items/x/"));
}

// A page can hand a scope check a URL of any length: matching must neither recurse per
// character (a stack overflow) nor take long.
TEST(UrlPatternLongInput, OneMegabyteUrlMatchesQuickly) {
  auto pattern = UrlPattern::parse("https://example.com/*");
  ASSERT_TRUE(pattern);
  const std::string url =
      "https://example.com/" + std::string(1024 * 1024, 'a') + "?" + std::string(1024, 'b') + "#c";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pattern->test(url));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(pattern->test("https://example.org/" + std::string(1024 * 1024, 'a')));
  // A few milliseconds in an optimized build; generous for the sanitizer build.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 250);

  auto segments = UrlPattern::parse("https://example.com/:a/:b*");
  ASSERT_TRUE(segments);
  std::string many_segments = "https://example.com";
  for (int i = 0; i < 100000; ++i) many_segments += "/s";
  EXPECT_TRUE(segments->test(many_segments));
}

TEST(UrlPatternThreads, OnePatternTestedFromManyThreads) {
  auto pattern = UrlPattern::parse("https://example.com/:section/*");
  ASSERT_TRUE(pattern);
  std::vector<std::thread> threads;
  std::vector<int> matches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        matches[t] += pattern->test("https://example.com/s" + std::to_string(i) + "/x") ? 1 : 0;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : matches) EXPECT_EQ(count, 500);
}

}  // namespace
}  // namespace corvane::url
