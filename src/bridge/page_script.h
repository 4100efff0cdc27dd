#pragma once
// The page side of the bridge (bridge.js, embedded at build time): a function expression
// that takes the launch's settings object and installs the global object.

#include <string_view>

namespace corvane::bridge {

std::string_view page_script();

}  // namespace corvane::bridge
