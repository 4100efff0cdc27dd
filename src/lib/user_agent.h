#pragma once

#include <string_view>

namespace corvane {

// The user agent of the main window (when it shows the hosted app) and of every sign-in
// popup. Identity providers serve their full sign-in flows to it.
inline constexpr std::string_view SAFARI_USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.5 Safari/605.1.15";

}  // namespace corvane
