#pragma once
// Conversions between UTF-8 text and code points, for the code that counts in code points.

#include <string>
#include <string_view>

namespace corvane::url {

// Decodes UTF-8; each invalid sequence becomes U+FFFD.
std::u32string utf8_to_code_points(std::string_view input);

void append_utf8(std::string& out, char32_t code_point);
std::string code_points_to_utf8(std::u32string_view input);

}  // namespace corvane::url
