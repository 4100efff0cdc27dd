#pragma once
// One cookie and the rules that decide where it comes from and where it goes: parsing a
// Set-Cookie value, the default path, domain and path matching, and the Set-Cookie form
// the cookie file keeps ("raw_cookie").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/http_fetch/cookie_time.h"

namespace corvane::http_fetch {

// A Set-Cookie value as the server sent it: name, value and the attributes understood.
// Unknown attributes are dropped; of a repeated attribute the last one counts.
struct SetCookie {
  std::string name;
  std::string value;
  bool http_only = false;
  std::optional<std::string> same_site;  // "Strict", "Lax" or "None"
  bool partitioned = false;
  bool secure = false;
  std::optional<std::string> path;    // only a value beginning with "/"
  std::optional<std::string> domain;  // lower case, without a leading "."
  std::optional<int64_t> max_age;
  std::optional<Time> expires;

  // The Set-Cookie form written to the cookie file: "<name>=<value>" and the attributes
  // present, in a fixed order.
  std::string to_string() const;
};

// nullopt when the value is no cookie at all: no "=", an empty name, or a control
// character or invalid UTF-8 in the name or value.
std::optional<SetCookie> parse_set_cookie(std::string_view line);

enum class DomainKind { HostOnly, Suffix };

// A cookie in the store.
struct Cookie {
  SetCookie raw;
  std::string path;
  bool path_from_attribute = false;
  DomainKind domain_kind = DomainKind::HostOnly;
  std::string domain;
  std::optional<Time> expiry;  // nullopt: ends with the session
  uint64_t creation = 0;       // orders cookies of equal path length, oldest first

  bool expired(Time now) const { return expiry && *expiry <= now; }
};

// The directory of the request path a cookie without a Path attribute belongs to.
std::string default_path(std::string_view request_path);
bool path_matches(std::string_view request_path, std::string_view cookie_path);
// `host` equals `domain`, or is a host name (not an IP address) ending in "." + domain.
bool domain_matches(std::string_view host, std::string_view domain);

// The request as far as the cookie rules read it.
struct CookieRequest {
  bool secure = false;  // https
  std::string host;     // canonical (lower-case, ASCII) host
  std::string path;
};

// Whether a public suffix list names `domain` as a public suffix.
using PublicSuffixCheck = bool (*)(std::string_view domain);

// Turns a parsed Set-Cookie value received for `request` into a stored cookie, or nullopt
// when the cookie is refused: a Domain attribute the host does not belong to, or one that
// is a public suffix other than the host itself (which makes a host-only cookie).
std::optional<Cookie> make_cookie(SetCookie set_cookie, const CookieRequest& request, Time now,
                                  PublicSuffixCheck is_public_suffix);

// Whether `cookie` goes with a request (expiry aside).
bool cookie_applies(const Cookie& cookie, const CookieRequest& request);

}  // namespace corvane::http_fetch
