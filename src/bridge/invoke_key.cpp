/*
 * Makes a random hex key with libsodium, wiping the raw bytes once the text exists, and compares
 * received keys with it.
 */
#include "bridge/invoke_key.h"

#include <sodium.h>

#include <array>

namespace corvane::bridge {

Result<std::string> generate_invoke_key() {
  if (sodium_init() < 0) return fail("the system's random source is not available");
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // One more than the 64 digits, for the terminating zero that sodium_bin2hex writes; the returned
  // string leaves it out.
  std::array<char, bytes.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(hex.data(), bytes.size() * 2);
}

bool invoke_key_matches(const std::string& expected, const std::string& received) {
  // sodium_memcmp reads the same number of bytes from both, so the sizes must agree first. An
  // empty expected key matches nothing.
  return expected.size() == received.size() && !expected.empty() &&
         sodium_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

}  // namespace corvane::bridge
