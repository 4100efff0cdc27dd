/*
 * Turns a Set-Cookie value into a stored cookie and decides which requests that cookie goes with.
 * Parsing keeps the attributes much as they were sent; make_cookie then ties them to the request
 * that received them, settling the domain, the path and an absolute expiry, and cookie_applies
 * tests later requests against that result. Nothing here holds state: the current time and the
 * public suffix check come from the caller.
 */
#include "services/http_fetch/cookie.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "services/http_fetch/utf8.h"

namespace corvane::http_fetch {
namespace {

using ascii::lower;
using ascii::trim;

bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Without the cast, bytes of multi-byte UTF-8 text could be negative where char is signed, and
    // would count as control characters.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

// Max-Age: an optional "-" and digits; anything else is ignored. Values beyond the range
// saturate, which the expiry clamps anyway.
std::optional<int64_t> parse_max_age(std::string_view value) {
  if (value.empty()) return std::nullopt;
  bool negative = value.front() == '-';
  std::string_view digits = negative ? value.substr(1) : value;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int64_t number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Only the digits are parsed, so the limit is the same for both signs, and negating INT64_MAX
  // cannot overflow as negating INT64_MIN would.
  if (ec == std::errc::result_out_of_range) number = INT64_MAX;
  return negative ? -number : number;
}

std::optional<std::string> parse_same_site(std::string_view value) {
  std::string v = lower(value);
  if (v == "strict") return "Strict";
  if (v == "lax") return "Lax";
  if (v == "none") return "None";
  return std::nullopt;
}

bool is_ip_address(std::string_view host) {
  if (!host.empty() && host.front() == '[') return true;
  // A canonical URL host whose last label is a number is an IPv4 address.
  std::string_view last = host.substr(host.rfind('.') + 1);
  return !last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Time> expiry_of(const SetCookie& c, Time now) {
  // Max-Age wins over Expires when both are present. Zero or a negative number gives the earliest
  // time, so the cookie counts as expired at once.
  if (c.max_age) {
    if (*c.max_age <= 0) return earliest_time();
    auto left = std::chrono::duration_cast<std::chrono::seconds>(latest_time() - now).count();
    // Comparing with the seconds left before adding keeps a saturated Max-Age from overflowing the
    // time value.
    return *c.max_age >= left ? latest_time() : now + std::chrono::seconds(*c.max_age);
  }
  if (c.expires) return std::min(*c.expires, latest_time());
  return std::nullopt;
}

}  // namespace

std::optional<SetCookie> parse_set_cookie(std::string_view line) {
  size_t semicolon = line.find(';');
  std::string_view pair = line.substr(0, semicolon);
  // Only the first "=" splits the pair, so "a=b=c" is the cookie "a" with the value "b=c".
  size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  SetCookie cookie;
  cookie.name = trim(pair.substr(0, equals));
  cookie.value = trim(pair.substr(equals + 1));
  if (cookie.name.empty()) return std::nullopt;
  for (const std::string& part : {cookie.name, cookie.value})
    if (has_control_character(part) || !is_valid_utf8(part)) return std::nullopt;

  std::string_view rest =
      semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon + 1);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view av = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t eq = av.find('=');
    std::string name = lower(trim(av.substr(0, eq)));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : trim(av.substr(eq + 1));
    if (name == "expires") {
      // An unreadable date leaves an earlier valid Expires in place; Max-Age below behaves the
      // same way.
      if (auto date = parse_cookie_date(value)) cookie.expires = date;
    } else if (name == "max-age") {
      if (auto seconds = parse_max_age(value)) cookie.max_age = seconds;
    } else if (name == "domain") {
      if (!value.empty()) {
        // One leading dot is dropped, so ".Example.com" is kept as "example.com". A lone "."
        // leaves an empty but present domain, which make_cookie treats like a missing one.
        if (value.front() == '.') value.remove_prefix(1);
        cookie.domain = lower(value);
      }
    } else if (name == "path") {
      if (!value.empty() && value.front() == '/')
        cookie.path = std::string(value);
      else
        cookie.path.reset();
    } else if (name == "secure") {
      cookie.secure = true;
    } else if (name == "httponly") {
      cookie.http_only = true;
    } else if (name == "samesite") {
      // Assigned even when the value is unknown, so a later unrecognised SameSite clears an
      // earlier one.
      cookie.same_site = parse_same_site(value);
    } else if (name == "partitioned") {
      cookie.partitioned = true;
    }
  }
  // Attribute values end up in the cookie file, which is UTF-8 JSON.
  for (const auto& text : {cookie.path, cookie.domain})
    if (text && (has_control_character(*text) || !is_valid_utf8(*text))) return std::nullopt;
  return cookie;
}

std::string SetCookie::to_string() const {
  std::string out = name + "=" + value;
  if (http_only) out += "; HttpOnly";
  if (same_site) out += "; SameSite=" + *same_site;
  if (partitioned) out += "; Partitioned";
  if (secure) out += "; Secure";
  if (path) out += "; Path=" + *path;
  // "Domain=." leaves an empty domain, which means host-only like no attribute at all (and
  // "Domain=" would be read back as nothing).
  if (domain && !domain->empty()) out += "; Domain=" + *domain;
  // This is the number received, not the time remaining, so the text alone does not tell when a
  // cookie with Max-Age ends.
  if (max_age) out += "; Max-Age=" + std::to_string(*max_age);
  if (expires) out += "; Expires=" + format_http_date(*expires);
  return out;
}

std::string default_path(std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return "/";
  // Everything from the last slash on is dropped: "/a/b" and "/a/" both give "/a" and "/a/b/"
  // respectively, while "/a" gives "/".
  size_t last = request_path.rfind('/');
  if (last == 0) return "/";
  return std::string(request_path.substr(0, last));
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // The prefix must end at a segment border: "/a" covers "/a/b" but not "/ab". The index is in
  // range because a request path that starts with the cookie path and differs from it is longer.
  return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (domain.empty() || host.size() <= domain.size() || !host.ends_with(domain)) return false;
  return host[host.size() - domain.size() - 1] == '.' && !is_ip_address(host);
}

std::optional<Cookie> make_cookie(SetCookie set_cookie, const CookieRequest& request, Time now,
                                  PublicSuffixCheck is_public_suffix) {
  Cookie cookie;
  cookie.expiry = expiry_of(set_cookie, now);
  std::string domain = set_cookie.domain.value_or("");
  if (!domain.empty() && is_public_suffix(domain)) {
    if (domain != request.host) return std::nullopt;
    domain.clear();
  }
  if (!domain.empty()) {
    if (!domain_matches(request.host, domain)) return std::nullopt;
    cookie.domain_kind = DomainKind::Suffix;
    cookie.domain = domain;
  } else {
    cookie.domain_kind = DomainKind::HostOnly;
    cookie.domain = request.host;
  }
  cookie.path_from_attribute = set_cookie.path.has_value();
  cookie.path = set_cookie.path ? *set_cookie.path : default_path(request.path);
  // The move comes last because the expiry, domain and path above are all read from set_cookie.
  cookie.raw = std::move(set_cookie);
  return cookie;
}

bool cookie_applies(const Cookie& cookie, const CookieRequest& request) {
  bool domain_ok = cookie.domain_kind == DomainKind::HostOnly ? request.host == cookie.domain
                                                              : domain_matches(request.host, cookie.domain);
  return domain_ok && path_matches(request.path, cookie.path) && (!cookie.raw.secure || request.secure);
}

}  // namespace corvane::http_fetch
