// Fuzzes URL Pattern parsing and matching: "pattern\nurl". Errors are fine; crashes,
// leaks and runaway matches are not.

#include <cstdint>
#include <string_view>

#include "url/url_pattern.h"

using corvane::url::UrlPattern;
using corvane::url::UrlPatternInit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t newline = bytes.find('\n');
  const std::string_view pattern_text = bytes.substr(0, newline);
  const std::string_view url = newline == std::string_view::npos
                                   ? std::string_view("https://example.com/a/b?c#d")
                                   : bytes.substr(newline + 1);

  // The pattern text is parsed against a fixed base URL, so a relative pattern such as "/a/:id"
  // can get past parsing. Without a newline the whole input is the pattern, and the fixed URL is
  // matched.
  if (auto pattern = UrlPattern::parse(pattern_text, "https://example.com/base/")) {
    (void)pattern->test(url);
    (void)pattern->exec(url);
  }
  // The same two texts now serve as bare pathnames, so the pattern text reaches the pathname
  // component whole instead of being split into URL parts first.
  UrlPatternInit init;
  init.pathname = std::string(pattern_text);
  if (auto pattern = UrlPattern::from_init(init)) {
    UrlPatternInit input;
    input.pathname = std::string(url);
    (void)pattern->test(input);
    (void)pattern->has_regexp_groups();
  }
  return 0;
}
