#pragma once
// The time formats of the cookie store: the lenient date parser that Set-Cookie's Expires
// attribute is read with, the HTTP date that a stored cookie's Expires is written in, and
// the RFC 3339 UTC timestamps of the cookie file's "expires" member.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::http_fetch {

using Time = std::chrono::sys_seconds;

// The latest instant the store represents (the last second of year 9999); later expiry
// dates are clamped to it so that every stored time can be written and read back.
Time latest_time();
// The earliest instant (the first second of year 1601): a Max-Age of zero or less.
Time earliest_time();

// Set-Cookie's date algorithm: tokens split on delimiters, the first time, day of month,
// month and year found, two-digit years mapped to 1970-2069. nullopt when a part is
// missing or out of range, or the date does not exist.
std::optional<Time> parse_cookie_date(std::string_view text);

// "Wed, 21 Oct 2015 07:28:00 GMT".
std::string format_http_date(Time time);

// "2015-10-21T07:28:00Z".
std::string format_rfc3339(Time time);
// Accepts "T"/"t" between date and time, fractional seconds (dropped), and "Z" or a
// numeric offset.
std::optional<Time> parse_rfc3339(std::string_view text);

}  // namespace corvane::http_fetch
