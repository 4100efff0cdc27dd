#pragma once
// One compiled component of a URL pattern: its normalized pattern string, the regular
// expression it compiles to (run by PCRE2, compiled once, JIT where available) and the
// names of its groups.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url/url_pattern_options.h"
#include "url/url_pattern_parser.h"

namespace corvane::url::pattern {

class CompiledRegexp;

// The value of each group in order; nullopt for a group that took no part in the match.
using GroupValues = std::vector<std::optional<std::string>>;

class Component {
 public:
  static Result<Component> compile(std::string_view input, const EncodingCallback& encode,
                                   const Options& options);

  const std::string& pattern_string() const { return pattern_string_; }
  const std::vector<std::string>& group_names() const { return group_names_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

  // The groups when the whole of `input` matches, nullopt otherwise; without
  // `want_groups` the values are left empty. A match that runs into the engine's limits
  // counts as no match.
  std::optional<GroupValues> match(std::string_view input, bool want_groups = true) const;

 private:
  std::string pattern_string_;
  std::shared_ptr<const CompiledRegexp> regexp_;
  std::vector<std::string> group_names_;
  // Per group: set when the group is a bare optional one ("(x)?"), see match().
  std::vector<bool> empty_means_unset_;
  bool has_regexp_groups_ = false;
};

}  // namespace corvane::url::pattern
