#include "services/http_fetch/cookie_time.h"

#include <gtest/gtest.h>

namespace corvane::http_fetch {
namespace {

struct DateCase {
  const char* input;
  const char* expected;  // RFC 3339, or nullptr when the date is refused
};

TEST(CookieDate, ParsesTheFormsServersSend) {
  const DateCase cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", "2015-10-21T07:28:00Z"},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", "2015-10-21T07:28:00Z"},
      {"Wed Oct 21 07:28:00 2015", "2015-10-21T07:28:00Z"},
      {"21 oct 2015 7:28:0", "2015-10-21T07:28:00Z"},
      {"Thu, 01-Jan-70 00:00:01 GMT", "1970-01-01T00:00:01Z"},
      {"Sat, 01 Jan 69 00:00:00 GMT", "2069-01-01T00:00:00Z"},
      {"Mon, 31 Dec 9999 23:59:59 GMT", "9999-12-31T23:59:59Z"},
      {"Tue, 29 Feb 2028 12:00:00 GMT", "2028-02-29T12:00:00Z"},
      {"01 JANUARY 2030 10:00:00", "2030-01-01T10:00:00Z"},
      // the first token that fits each part wins; later ones are ignored
      {"12:00:00 Jun 05 Jul 2031 06 2032", "2031-06-05T12:00:00Z"},
      {"Wed, 21 Oct 2015 07:28:00", "2015-10-21T07:28:00Z"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_cookie_date(c.input);
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(format_rfc3339(*parsed), c.expected) << c.input;
  }
}

TEST(CookieDate, RefusesIncompleteOrImpossibleDates) {
  const char* cases[] = {
      "",
      "Wed, 21 Oct 2015",            // no time
      "Wed, Oct 2015 07:28:00 GMT",  // no day of month
      "Wed, 21 2015 07:28:00 GMT",   // no month
      "Wed, 21 Oct 07:28:00 GMT",    // no year
      "Wed, 32 Oct 2015 07:28:00",   // day out of range
      "Wed, 31 Feb 2015 07:28:00",   // no such date
      "Wed, 21 Oct 1600 07:28:00",   // before 1601
      "Wed, 21 Oct 2015 24:00:00",   // hour out of range
      "Wed, 21 Oct 2015 07:60:00",   // minute out of range
      "Wed, 21 Oct 2015 07:28:60",   // second out of range
      "Wed, 21 Oct 20155 07:28:00",  // five-digit year
  };
  for (const char* input : cases) EXPECT_FALSE(parse_cookie_date(input)) << input;
}

TEST(CookieDate, HttpDateAndRfc3339RoundTrip) {
  Time t = *parse_rfc3339("2015-10-21T07:28:00Z");
  EXPECT_EQ(format_http_date(t), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_EQ(parse_cookie_date(format_http_date(t)), t);
  EXPECT_EQ(format_http_date(latest_time()), "Fri, 31 Dec 9999 23:59:59 GMT");

  EXPECT_EQ(parse_rfc3339("2015-10-21t09:28:00.123456+02:00"), t);
  EXPECT_EQ(parse_rfc3339("2015-10-21T06:58:00-00:30"), t);
  for (const char* bad : {"2015-10-21 07:28:00Z", "2015-10-21T07:28:00", "2015-13-01T00:00:00Z",
                          "2015-10-21T07:28:00Zjunk", "2015-10-21T07:28:00.Z"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

}  // namespace
}  // namespace corvane::http_fetch
