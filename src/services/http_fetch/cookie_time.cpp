/*
 * Converts between the date texts of cookies and Time, a count of whole UTC seconds. Reading takes
 * one of two ways: the cookie date parser sorts loose tokens into fields by their shape, while the
 * timestamp parser walks a fixed layout from left to right. Both check that the fields form a real
 * date and time before building the instant, because the building step makes no check. Writing
 * splits an instant into calendar fields and prints them.
 */
#include "services/http_fetch/cookie_time.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/ascii.h"

namespace corvane::http_fetch {
namespace {

using namespace std::chrono;

// The views cover string literals, so data() is null-terminated, as the %s in format_http_date
// needs.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first to match weekday::c_encoding, which counts from Sunday as 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The colon, 0x3A, falls in the gap between two ranges, which keeps a time such as 07:28:00
// together as one token.
bool is_delimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Reads between `min` and `max` digits at `pos`, which must then be followed by a non-digit
// or the end of the token. Advances `pos` past the digits.
std::optional<int> digits(std::string_view token, size_t& pos, size_t min, size_t max) {
  size_t start = pos;
  int value = 0;
  while (pos < token.size() && is_digit(token[pos]) && pos - start < max) {
    value = value * 10 + (token[pos] - '0');
    ++pos;
  }
  size_t count = pos - start;
  if (count < min) return std::nullopt;
  // With a maximum of 2, "2015" stops after "20", sees another digit and fails, so a year is not
  // taken for a day. `pos` has moved by then, even though the call fails.
  if (pos < token.size() && is_digit(token[pos])) return std::nullopt;
  return value;
}

struct Hms {
  int hour, minute, second;
};

// Checks the shape alone: 99:99:99 matches here and is refused by the range check in
// parse_cookie_date. Text after the seconds is ignored as long as it does not begin with a digit.
std::optional<Hms> match_time(std::string_view token) {
  size_t pos = 0;
  auto h = digits(token, pos, 1, 2);
  if (!h || pos >= token.size() || token[pos++] != ':') return std::nullopt;
  auto m = digits(token, pos, 1, 2);
  if (!m || pos >= token.size() || token[pos++] != ':') return std::nullopt;
  auto s = digits(token, pos, 1, 2);
  if (!s) return std::nullopt;
  return Hms{*h, *m, *s};
}

std::optional<int> match_month(std::string_view token) {
  // Three letters decide and the rest is ignored, so "October" and "OCT" both give 10.
  if (token.size() < 3) return std::nullopt;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < 3; ++k) same = same && ascii::lower(token[k]) == ascii::lower(kMonths[i][k]);
    if (same) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// Does no checking: callers must pass a date that exists, which both parsers establish with
// valid_date.
Time make_time(int y, int mo, int d, int h, int mi, int s) {
  return sys_days(year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}) + hours{h} +
         minutes{mi} + seconds{s};
}

// Knows month lengths and leap years: 29 February is accepted for 2016 and refused for 2015.
bool valid_date(int y, int mo, int d) {
  return year_month_day(year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}).ok();
}

struct Civil {
  int year, month, day, hour, minute, second, weekday;
};

Civil civil(Time time) {
  // Rounds down, not toward zero, so that one second before 1970 belongs to 31 December 1969 and
  // the remainder stays between 0 and 86399 seconds.
  sys_days days = floor<std::chrono::days>(time);
  year_month_day ymd(days);
  hh_mm_ss hms(time - days);
  return Civil{static_cast<int>(ymd.year()),
               static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())),
               static_cast<int>(hms.hours().count()),
               static_cast<int>(hms.minutes().count()),
               static_cast<int>(hms.seconds().count()),
               static_cast<int>(weekday(days).c_encoding())};
}

}  // namespace

Time latest_time() { return make_time(9999, 12, 31, 23, 59, 59); }

Time earliest_time() { return make_time(1601, 1, 1, 0, 0, 0); }

std::optional<Time> parse_cookie_date(std::string_view text) {
  std::optional<Hms> time;
  std::optional<int> day_of_month, month_number, year_number;
  size_t i = 0;
  // In "Wed, 21 Oct 2015 07:28:00 GMT", "Wed" fits no field, then come day, month, year and time,
  // and "GMT" finds every field filled. A zone name is thus skipped, and the time is read as UTC
  // whatever it says.
  while (i < text.size()) {
    while (i < text.size() && is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    size_t pos = 0;
    // The order of the tests matters. "07:28:00" would also pass as day 7, since a non-digit may
    // follow the digits, and "21" would also pass as a two-digit year.
    if (!time && (time = match_time(token))) continue;
    if (!day_of_month && (day_of_month = digits(token, pos, 1, 2))) continue;
    if (!month_number && (month_number = match_month(token))) continue;
    // The failed attempt at a day may have moved `pos`: "2100" would otherwise be read from its
    // third digit, as year 0, and end up as 2000.
    pos = 0;
    if (!year_number) year_number = digits(token, pos, 2, 4);
  }
  if (!time || !day_of_month || !month_number || !year_number) return std::nullopt;
  int y = *year_number;
  // 94 becomes 1994 and 15 becomes 2015. A three-digit year such as 150 is left alone and then
  // fails the lower limit of 1601.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  if (*day_of_month < 1 || *day_of_month > 31 || y < 1601 || time->hour > 23 || time->minute > 59 ||
      time->second > 59)
    return std::nullopt;
  if (!valid_date(y, *month_number, *day_of_month)) return std::nullopt;
  return make_time(y, *month_number, *day_of_month, time->hour, time->minute, time->second);
}

std::string format_http_date(Time time) {
  Civil c = civil(time);
  // A four-digit year gives 29 characters and the terminator.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kWeekdays[static_cast<size_t>(c.weekday)].data(), c.day,
                kMonths[static_cast<size_t>(c.month - 1)].data(), c.year, c.hour, c.minute, c.second);
  return buffer;
}

std::string format_rfc3339(Time time) {
  Civil c = civil(time);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return buffer;
}

std::optional<Time> parse_rfc3339(std::string_view text) {
  size_t pos = 0;
  auto number = [&](size_t width) -> std::optional<int> {
    // On failure `pos` stays where it was, as it moves only after all `width` digits have been
    // read.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (size_t k = 0; k < width; ++k) {
      if (!is_digit(text[pos + k])) return std::nullopt;
      value = value * 10 + (text[pos + k] - '0');
    }
    pos += width;
    return value;
  };
  auto expect = [&](auto accepts) {
    if (pos >= text.size() || !accepts(text[pos])) return false;
    ++pos;
    return true;
  };
  auto y = number(4);
  if (!y || !expect([](char c) { return c == '-'; })) return std::nullopt;
  auto mo = number(2);
  if (!mo || !expect([](char c) { return c == '-'; })) return std::nullopt;
  auto d = number(2);
  if (!d || !expect([](char c) { return c == 'T' || c == 't'; })) return std::nullopt;
  auto h = number(2);
  if (!h || !expect([](char c) { return c == ':'; })) return std::nullopt;
  auto mi = number(2);
  if (!mi || !expect([](char c) { return c == ':'; })) return std::nullopt;
  auto s = number(2);
  if (!s) return std::nullopt;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == start) return std::nullopt;
  }
  int offset_minutes = 0;
  // A failed `expect` consumes nothing, so the sign test in the next branch looks at the same
  // character.
  if (expect([](char c) { return c == 'Z' || c == 'z'; })) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos++] == '-' ? -1 : 1;
    auto oh = number(2);
    if (!oh || !expect([](char c) { return c == ':'; })) return std::nullopt;
    auto om = number(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // The offset is how far local time is ahead of UTC, hence the subtraction at the end:
    // 09:28:00+02:00 gives 120 minutes and so 07:28:00Z.
    offset_minutes = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // Second 60 is let in for leap seconds, which Time cannot express; it is stored as 59.
  if (*h > 23 || *mi > 59 || *s > 60 || !valid_date(*y, *mo, *d)) return std::nullopt;
  return make_time(*y, *mo, *d, *h, *mi, std::min(*s, 59)) - minutes{offset_minutes};
}

}  // namespace corvane::http_fetch
