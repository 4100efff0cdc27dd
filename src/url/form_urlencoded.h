#pragma once
// application/x-www-form-urlencoded: the name/value list of query strings and form bodies.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Splits on "&", then on the first "="; "+" reads as a space and %XX is decoded. Bytes
// that are not UTF-8 become U+FFFD.
FormPairs parse_form_urlencoded(std::string_view input);

std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace corvane::url
