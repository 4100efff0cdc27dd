#pragma once
// The invoke key: a secret chosen once per launch and written into every page the bridge
// initialises. A call carrying another key is dropped.

#include <string>

#include "base/result.h"

namespace corvane::bridge {

// 32 bytes from the system's cryptographic random source, as 64 lower-case hex digits.
Result<std::string> generate_invoke_key();

// Compares a received key with the launch's key in time that does not depend on where
// they differ.
bool invoke_key_matches(const std::string& expected, const std::string& received);

}  // namespace corvane::bridge
