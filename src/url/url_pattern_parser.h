#pragma once
// The pattern grammar: turns one component's pattern string into parts, and parts back
// into a regular expression (with its group names) and into a normalized pattern string.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url/url_pattern_options.h"
#include "url/url_pattern_part.h"

namespace corvane::url::pattern {

// Canonicalizes the fixed text of a component (its prefix and suffix texts too).
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                      const EncodingCallback& encode);

struct RegexpAndNames {
  std::string regexp;
  std::vector<std::string> names;
};

RegexpAndNames generate_regexp_and_names(const PartList& parts, const Options& options);

std::string generate_pattern_string(const PartList& parts, const Options& options);

// Backslash-escapes the characters with a meaning in pattern strings.
std::string escape_pattern_string(std::string_view input);

// Backslash-escapes the characters with a meaning in regular expressions.
std::string escape_regexp_string(std::string_view input);

}  // namespace corvane::url::pattern
