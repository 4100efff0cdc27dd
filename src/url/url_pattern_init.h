#pragma once
// The dictionary form of a URL pattern (or of a URL to match), and the processing that
// fills it in from a base URL and canonicalizes it.

#include <optional>
#include <string>

#include "base/result.h"

namespace corvane::url::pattern {

struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

// A pattern keeps its texts as pattern syntax; a URL's are canonicalized as URL parts.
enum class InitType { pattern, url };

// Fills missing components from the base URL, resolves a relative pathname against it
// and canonicalizes (for InitType::url) every component. `defaults` supplies the
// starting value of each component.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults);

}  // namespace corvane::url::pattern
