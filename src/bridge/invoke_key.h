#pragma once
// The invoke key: a secret chosen once per launch and written into every page the bridge
// initialises. A call carrying another key is dropped.

#include <string>

#include "base/result.h"

namespace corvane::bridge {

// 32 bytes from the system's cryptographic random source, as 64 lower-case hex digits.
Result<std::string> generate_invoke_key();

}  // namespace corvane::bridge
