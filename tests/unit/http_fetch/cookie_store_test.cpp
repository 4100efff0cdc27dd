/*
 * Drives the in-memory cookie store through its cycle: `store` takes Set-Cookie lines for a
 * request, `cookie_header` builds the Cookie line for another, and `to_json` and `load_json` carry
 * the content to and from the file form. The time is passed to each of these calls, so a test
 * expires cookies by passing a later one. The expected strings fix both the order of sent cookies
 * and the exact JSON text.
 */
#include "services/http_fetch/cookie_store.h"

#include <gtest/gtest.h>

namespace corvane::http_fetch {
namespace {

const Time kNow = *parse_rfc3339("2030-01-01T00:00:00Z");
// An https request. A cookie set here without a Path gets `/shop`, the part before the last slash.
const CookieRequest kSite{true, "www.example.com", "/shop/cart"};

TEST(CookieStore, SendsMatchingCookiesLongestPathFirstThenOldest) {
  CookieStore store;
  EXPECT_TRUE(
      store.store(kSite,
                  {"first=1; Path=/", "deep=2; Path=/shop/cart", "mid=3; Path=/shop", "second=4; Path=/",
                   "wide=5; Domain=example.com; Path=/", "elsewhere=6; Path=/other"},
                  kNow));
  // Path length decides first: `/shop/cart`, then `/shop`, then `/`. The last three tie on path
  // and time, so they keep the order in which they were given.
  EXPECT_EQ(store.cookie_header(kSite, kNow), "deep=2; mid=3; first=1; second=4; wide=5");
  EXPECT_EQ(store.cookie_header({true, "api.example.com", "/"}, kNow), "wide=5");
  EXPECT_EQ(store.cookie_header({true, "example.org", "/"}, kNow), "");
}

TEST(CookieStore, ReplacesByNameDomainAndPathKeepingCreationOrder) {
  CookieStore store;
  store.store(kSite, {"a=1; Path=/", "b=2; Path=/"}, kNow);
  store.store(kSite, {"a=changed; Path=/"}, kNow);
  EXPECT_EQ(store.cookie_header(kSite, kNow), "a=changed; b=2");
  // so does the cookie file: the next start sends them in the same order
  CookieStore reloaded;
  reloaded.load_json(store.to_json(kNow), kNow);
  EXPECT_EQ(reloaded.cookie_header(kSite, kNow), "a=changed; b=2");
  // the same name under another path or domain is another cookie
  store.store(kSite, {"a=other; Path=/shop", "a=wide; Domain=example.com; Path=/"}, kNow);
  // `a=other` leads through its longer path. `a=wide` is a new cookie beside `a=changed`, so it
  // goes last instead of taking over the first one's place.
  EXPECT_EQ(store.cookie_header(kSite, kNow), "a=other; a=changed; b=2; a=wide");
}

TEST(CookieStore, ExpiredCookieDeletesAndIsNeverSentOrWritten) {
  CookieStore store;
  store.store(kSite, {"a=1; Path=/", "b=2; Path=/; Max-Age=10"}, kNow);
  // A deletion arrives as an already expired cookie with the same name, domain and path, and it is
  // reported as true like a stored one.
  EXPECT_TRUE(store.store(kSite, {"a=gone; Path=/; Max-Age=0"}, kNow));
  EXPECT_EQ(store.cookie_header(kSite, kNow), "b=2");
  // Neither line is accepted, one for lacking `=` and the other for naming a foreign domain, so
  // the result is false.
  EXPECT_FALSE(store.store(kSite, {"garbage", "x=1; Domain=other.org"}, kNow));

  // Ten seconds is exactly the Max-Age of `b`: a cookie is gone at its expiry time, not just after
  // it.
  Time later = kNow + std::chrono::seconds(10);
  EXPECT_EQ(store.cookie_header(kSite, later), "");
  EXPECT_EQ(store.to_json(later), "[]");
}

TEST(CookieStore, PlainHttpLeavesSecureCookiesAlone) {
  const CookieRequest http{false, "www.example.com", "/shop/cart"};
  struct Case {
    std::string name;
    std::string over_http;
    std::string sent_over_https;
  } cases[] = {
      {"a new Secure cookie", "fresh=1; Secure; Path=/", "sid=secret; other=1"},
      {"overwriting", "sid=stolen; Path=/", "sid=secret; other=1"},
      {"deleting", "sid=; Path=/; Max-Age=0", "sid=secret; other=1"},
      {"shadowing on a deeper path", "sid=stolen; Path=/shop", "sid=secret; other=1"},
      {"shadowing from the parent domain", "sid=stolen; Domain=example.com; Path=/", "sid=secret; other=1"},
      {"another name", "lang=de; Path=/", "sid=secret; other=1; lang=de"},
      {"a plain cookie", "other=2; Path=/", "sid=secret; other=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CookieStore store;
    ASSERT_TRUE(store.store(kSite, {"sid=secret; Secure; Path=/", "other=1; Path=/"}, kNow));
    // The result is ignored because the rows differ in it; what https sends afterwards is the
    // check.
    store.store(http, {c.over_http}, kNow);
    EXPECT_EQ(store.cookie_header(kSite, kNow), c.sent_over_https);
  }
  // Over https the same lines do what they say.
  CookieStore store;
  store.store(kSite, {"sid=secret; Secure; Path=/"}, kNow);
  EXPECT_TRUE(store.store(kSite, {"sid=renewed; Path=/"}, kNow));
  EXPECT_EQ(store.cookie_header(kSite, kNow), "sid=renewed");
}

TEST(CookieStore, WritesTheCookieFileForm) {
  CookieStore store;
  EXPECT_EQ(store.to_json(kNow), "[]");
  store.store(
      kSite,
      {"sid=abc; Path=/; Secure; HttpOnly; SameSite=Lax", "pref=dark; Domain=.example.com; Max-Age=3600",
       "old=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT"},
      kNow);
  // `path` pairs the path with whether it came from an attribute, so `pref` has `/shop` and false.
  // Max-Age is written as an absolute time, here 3600 seconds after `kNow`, while `raw_cookie`
  // keeps the attribute.
  EXPECT_EQ(store.to_json(kNow),
            R"([{"raw_cookie":"sid=abc; HttpOnly; SameSite=Lax; Secure; Path=/","path":["/",true],)"
            R"("domain":{"HostOnly":"www.example.com"},"expires":"SessionEnd"},)"
            R"({"raw_cookie":"pref=dark; Domain=example.com; Max-Age=3600","path":["/shop",false],)"
            R"("domain":{"Suffix":"example.com"},"expires":{"AtUtc":"2030-01-01T01:00:00Z"}},)"
            R"({"raw_cookie":"old=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT","path":["/shop",false],)"
            R"("domain":{"HostOnly":"www.example.com"},"expires":{"AtUtc":"2037-10-21T07:28:00Z"}}])");
}

TEST(CookieStore, LoadRestoresWhatWasWritten) {
  CookieStore first;
  first.store(kSite, {"sid=abc; Path=/; Secure", "pref=dark; Domain=example.com; Max-Age=3600", "z=9"}, kNow);
  std::string text = first.to_json(kNow);

  // Loaded an hour minus a second later: Max-Age counts from when the cookie was set.
  Time later = kNow + std::chrono::seconds(3599);
  CookieStore second;
  second.load_json(text, later);
  EXPECT_EQ(second.to_json(later), text);
  EXPECT_EQ(second.cookie_header(kSite, later), "pref=dark; z=9; sid=abc");
  // Plain http leaves out the Secure `sid`, and `/shop/` still matches the default path `/shop`.
  EXPECT_EQ(second.cookie_header({false, "www.example.com", "/shop/"}, later), "pref=dark; z=9");

  CookieStore third;
  // One second more makes the full 3600, so `pref` has expired by the time of loading.
  third.load_json(text, later + std::chrono::seconds(1));
  EXPECT_EQ(third.cookie_header(kSite, later), "z=9; sid=abc");
}

TEST(CookieStore, MalformedFileGivesEmptyStore) {
  const char* valid =
      R"([{"raw_cookie":"a=1","path":["/",false],"domain":{"HostOnly":"h"},"expires":"SessionEnd"}])";
  // One bad entry or a truncated end voids the whole file, so no part of a damaged file is kept.
  const char* files[] = {
      "",
      "\xff\xfe",
      "{}",
      "[1]",
      "[] []",
      R"([{"raw_cookie":"a=1","path":["/",false],"domain":{"HostOnly":"h"},"expires":"SessionEnd"},)",
      R"([{"raw_cookie":"novalue","path":["/",false],"domain":{"HostOnly":"h"},"expires":"SessionEnd"}])",
      R"([{"raw_cookie":"a=1","path":["/"],"domain":{"HostOnly":"h"},"expires":"SessionEnd"}])",
      R"([{"raw_cookie":"a=1","path":["/",false],"domain":{"Other":"h"},"expires":"SessionEnd"}])",
      R"([{"raw_cookie":"a=1","path":["/",false],"domain":{"HostOnly":"h"},"expires":{"AtUtc":"soon"}}])",
      R"([{"raw_cookie":"a=1","path":["/",false],"domain":{"HostOnly":"h"}}])",
  };
  for (const char* text : files) {
    CookieStore store;
    // The store is filled first, which shows that a failed load empties it and does not merely
    // leave it as it was.
    store.load_json(valid, kNow);
    ASSERT_NE(store.to_json(kNow), "[]");
    store.load_json(text, kNow);
    EXPECT_EQ(store.to_json(kNow), "[]") << text;
  }
}

TEST(CookieStore, LoadSkipsCookiesWithoutDomainAndKeepsTheRest) {
  CookieStore store;
  // Unlike a malformed entry, one marked `NotPresent` or `Empty` is only skipped. `c=3` has no
  // Domain in its raw text, so its reach comes from the `domain` field.
  store.load_json(R"([{"raw_cookie":"a=1","path":["/",false],"domain":"NotPresent","expires":"SessionEnd"},)"
                  R"({"raw_cookie":"b=2","path":["/",false],"domain":"Empty","expires":"SessionEnd"},)"
                  R"({"raw_cookie":"c=3","path":["/",false],"domain":{"Suffix":"example.com"},)"
                  R"("expires":{"AtUtc":"2031-01-01T00:00:00.5+01:00"}}])",
                  kNow);
  EXPECT_EQ(store.cookie_header(kSite, kNow), "c=3");
  // The expiry is rewritten in UTC: midnight at +01:00 becomes 23:00 the day before, and the half
  // second is not written.
  EXPECT_EQ(store.to_json(kNow),
            R"([{"raw_cookie":"c=3","path":["/",false],"domain":{"Suffix":"example.com"},)"
            R"("expires":{"AtUtc":"2030-12-31T23:00:00Z"}}])");
}

}  // namespace
}  // namespace corvane::http_fetch
