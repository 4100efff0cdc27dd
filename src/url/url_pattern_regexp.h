#pragma once
// URL pattern regular expressions are ECMAScript ones (unicode sets mode). PCRE2, which
// runs them, accepts much that ECMAScript rejects ("(?R)", "\H", possessive "*+", a
// lone "{"); this check rejects those so a pattern means the same here as in a browser.

#include <string_view>

#include "base/result.h"

namespace corvane::url::pattern {

Status check_ecmascript_regexp_syntax(std::string_view regexp);

}  // namespace corvane::url::pattern
