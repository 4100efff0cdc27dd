#pragma once

#include <string_view>

namespace corvane::http_fetch {

// Whether the public suffix list (ICANN and private sections, with the implicit "*" rule
// for unlisted top-level names) names `domain` a public suffix, such as "com", "co.uk"
// or "github.io". Cookies may not be set for such domains.
bool is_public_suffix(std::string_view domain);

}  // namespace corvane::http_fetch
