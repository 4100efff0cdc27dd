#pragma once
// The shell's own URL schemes. Policy code compares against these names; the backends
// register them as secure and CORS-enabled so that https pages may use them.

#include <string_view>

namespace corvane::shell {

// Local pages of the shell, served from web-shell/: corvane://localhost/index.html
inline constexpr std::string_view kLocalScheme = "corvane";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "corvane://localhost";

// Local files handed to the shell's own pages: corvane-asset://localhost/<absolute path>
inline constexpr std::string_view kAssetScheme = "corvane-asset";

}  // namespace corvane::shell
