#pragma once
// Canonical forms of URL components, used as the encoding callbacks of the pattern
// parser and on the components of init inputs. Each runs the URL parser over the value
// the way the matching URL setter would, and fails when the URL parser does.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::url::pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value,
                                          std::optional<std::string_view> protocol = {});
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol = {});
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace corvane::url::pattern
