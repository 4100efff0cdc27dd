#pragma once
// The package check run after every download and again before every install: the
// minisign signature with the configured key, then the version the package was signed
// for against the version the feed announced.

#include <string_view>

#include "base/result.h"

namespace corvane::updater {

inline constexpr std::string_view kSignedVersionRequired =
    "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
    "requires. "
    "Re-sign the release with its version in the trusted comment; republish.";

Status verify_package(std::string_view pubkey, std::string_view signature, std::string_view package,
                      std::string_view announced_version, bool require_signed_version);

}  // namespace corvane::updater
