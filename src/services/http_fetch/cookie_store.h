#pragma once
// The cookies of all fetch requests of the process: one store behind one mutex, with the
// cookie file's JSON form.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/http_fetch/cookie.h"

namespace corvane::http_fetch {

class CookieStore {
 public:
  CookieStore() = default;

  // Stores the cookies of a response's Set-Cookie values. A cookie replaces the one with
  // the same name, domain and path; an expired one deletes it. A response over plain http
  // cannot set, replace or shadow a Secure cookie. Returns whether the store changed.
  bool store(const CookieRequest& request, const std::vector<std::string>& set_cookie_lines, Time now);

  // The Cookie header value for a request ("a=1; b=2": longest path first, then oldest
  // first), "" when no cookie applies.
  std::string cookie_header(const CookieRequest& request, Time now) const;

  // The cookie file's text: a compact JSON array of every cookie that has not expired at
  // `now`, session cookies included.
  std::string to_json(Time now) const;
  // Replaces the content with the cookies of a cookie file's text. A text that is not
  // such an array leaves the store empty; cookies already expired at `now` are dropped.
  void load_json(std::string_view text, Time now);

 private:
  void insert(Cookie cookie, Time now);
  bool touches_secure_cookie(const Cookie& cookie) const;

  mutable std::mutex mutex_;
  std::vector<Cookie> cookies_;
  uint64_t next_creation_ = 0;
};

}  // namespace corvane::http_fetch
