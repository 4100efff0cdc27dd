#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::http_fetch {

// nullopt for valid UTF-8; otherwise a description of the first invalid sequence, in the
// words a page sees when a response header cannot be decoded.
std::optional<std::string> utf8_error(std::string_view text);

inline bool is_valid_utf8(std::string_view text) { return !utf8_error(text); }

}  // namespace corvane::http_fetch
