#pragma once
// URL pattern regular expressions are ECMAScript ones (unicode sets mode); PCRE2 runs
// them. PCRE2 accepts much that ECMAScript rejects ("(?R)", "\\H", possessive "*+", a
// lone "{"), so those are rejected first, and it lacks the set operations of classes
// ("[\\d&&[0-1]]", "[[a-z]--a]"), which are rewritten with lookarounds. The result
// means the same in PCRE2 as the input does in a browser.

#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::url::pattern {

Result<std::string> ecmascript_to_pcre2(std::string_view regexp);

}  // namespace corvane::url::pattern
