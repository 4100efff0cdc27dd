#pragma once
// URL patterns: "https://*.example.com/app/:id" style matchers over whole URLs or their
// components. A pattern is compiled once (one PCRE2 regular expression per component)
// and can then be tested against any number of URLs, from any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "url/url_pattern_component.h"
#include "url/url_pattern_init.h"

namespace corvane::url {

using pattern::UrlPatternInit;

struct UrlPatternOptions {
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  // Group name and value, in group order; nullopt for a group that matched nothing.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

class UrlPattern {
 public:
  // Parses a constructor string such as "https://example.com/*". Without a base, the
  // string must name a protocol. Errors carry the reason the pattern is invalid.
  static Result<UrlPattern> parse(std::string_view pattern, std::optional<std::string_view> base = {},
                                  UrlPatternOptions options = {});
  static Result<UrlPattern> from_init(const UrlPatternInit& init, UrlPatternOptions options = {});

  // Whether the URL (resolved against `base` when given) matches every component. A URL
  // that does not parse matches nothing.
  bool test(std::string_view url, std::optional<std::string_view> base = {}) const;
  bool test(const UrlPatternInit& input) const;

  std::optional<UrlPatternResult> exec(std::string_view url, std::optional<std::string_view> base = {}) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalized pattern string of each component.
  const std::string& protocol() const { return protocol_.pattern_string(); }
  const std::string& username() const { return username_.pattern_string(); }
  const std::string& password() const { return password_.pattern_string(); }
  const std::string& hostname() const { return hostname_.pattern_string(); }
  const std::string& port() const { return port_.pattern_string(); }
  const std::string& pathname() const { return pathname_.pattern_string(); }
  const std::string& search() const { return search_.pattern_string(); }
  const std::string& hash() const { return hash_.pattern_string(); }
  bool has_regexp_groups() const;

 private:
  // The component texts of one input, borrowed from a parsed URL or a processed init.
  struct Values {
    std::string_view protocol, username, password, hostname, port, pathname, search, hash;
  };

  void with_url_values(std::string_view input, std::optional<std::string_view> base,
                       const std::function<void(const Values&)>& use) const;
  void with_init_values(const UrlPatternInit& input, const std::function<void(const Values&)>& use) const;
  std::optional<UrlPatternResult> match(const Values& values, std::vector<UrlPatternInput>* inputs) const;

  pattern::Component protocol_;
  pattern::Component username_;
  pattern::Component password_;
  pattern::Component hostname_;
  pattern::Component port_;
  pattern::Component pathname_;
  pattern::Component search_;
  pattern::Component hash_;
};

}  // namespace corvane::url
