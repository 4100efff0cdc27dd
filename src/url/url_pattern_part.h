#pragma once
// A parsed pattern is a list of parts: fixed text, or a group matching a segment, any
// text, or a regular expression, each with an optional modifier.

#include <string>
#include <vector>

namespace corvane::url::pattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };

enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text, or the regexp of a regexp group
  Modifier modifier = Modifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

using PartList = std::vector<Part>;

// "?", "*", "+" or "".
inline const char* modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::optional:
      return "?";
    case Modifier::zero_or_more:
      return "*";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return "";
}

}  // namespace corvane::url::pattern
