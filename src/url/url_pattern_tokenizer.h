#pragma once
// Splits a pattern string into tokens: "{", "}", "(regexp)", ":name", "*", modifiers,
// escaped and plain characters. Positions count code points.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace corvane::url::pattern {

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character,
};

struct Token {
  TokenType type = TokenType::end;
  size_t index = 0;   // code point position in the input
  std::string value;  // UTF-8
};

// Strict tokenizing fails on a malformed name or regexp; lenient tokenizing (used for
// the constructor string, whose parts are tokenized again strictly later) records an
// invalid-character token instead.
enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

// Whether a code point may appear in a group name (`first` for its first code point).
bool is_valid_name_code_point(char32_t code_point, bool first);

}  // namespace corvane::url::pattern
