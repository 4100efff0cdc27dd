#pragma once
// Splits a whole-URL pattern string ("https://*.example.com/app/*?q=*#*") into the
// component pattern strings of an init.

#include <string_view>

#include "base/result.h"
#include "url/url_pattern_init.h"

namespace corvane::url::pattern {

Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace corvane::url::pattern
