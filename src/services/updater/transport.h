#pragma once
// The rules every feed and package transfer of the updater keeps: packages come over
// https like the feed, a redirect never drops from https to http, and neither the feed
// nor the package may grow without bound.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::updater {

// A feed is a small JSON document (a version, a date, notes and a few platform entries):
// 1 MiB is far more than any real one needs, and it bounds what a hostile feed can make
// the JSON reader hold.
inline constexpr uint64_t kFeedSizeLimit = uint64_t{1} << 20;
// The package stays in memory from the download until the shell quits, so this bounds the
// memory an update can take. Today's bundles are a few MiB compressed; 1 GiB leaves room
// for a hundredfold growth while a broken or hostile feed cannot exhaust memory.
inline constexpr uint64_t kPackageSizeLimit = uint64_t{1} << 30;

inline constexpr std::string_view kInsecurePackageUrl =
    "The update package URL must use a secure protocol like `https`.";
inline constexpr std::string_view kInsecureRedirect = "refused a redirect from https to http";

// "1 MiB", "1 GiB", or a plain byte count.
std::string size_text(uint64_t bytes);

// "The update <what> is larger than the limit of <size>".
std::string too_large_message(std::string_view what, uint64_t limit);

// Whether an https request may be redirected to `target`: never to plain http, unless
// insecure transport is allowed by the settings.
std::function<Status(const std::string&)> redirect_rule(bool allow_insecure);

// The package URL's scheme rule, the same as the endpoints'.
Status check_package_url(std::string_view url, bool allow_insecure);

}  // namespace corvane::updater
