#pragma once
// The trusted comment of an update package's signature, which the signature covers:
// "timestamp:<unix time>" and "version:<version>", separated by a TAB. The release tool
// writes it; the package check reads the version the package was signed for from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::updater {

// The comment for a release of `version` signed at `unix_time`.
std::string release_trusted_comment(int64_t unix_time, std::string_view version);

// The text after "version:" in the first TAB-separated field that starts with it; nothing
// when no field does.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

}  // namespace corvane::updater
