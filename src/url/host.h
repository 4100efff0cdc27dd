#pragma once
// Host parsing: domains through IDNA to ASCII, IPv4 in all its numeric spellings, IPv6
// with compression, and the opaque hosts of non-special schemes. Results are the
// serialized host.

#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::url {

Result<std::string> parse_host(std::string_view input, bool is_opaque);

// UTS 46 ToASCII with the URL settings (CheckBidi, CheckJoiners, nontransitional;
// hyphen and DNS length rules off). Fails on an empty result or a forbidden code point.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace corvane::url
