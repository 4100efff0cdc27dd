#pragma once
// Signatures in the minisign file format, checked with libsodium. Keys and signatures
// arrive as the base64 text of the whole file (comment lines included), which is how the
// updater settings and the update feed carry them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::updater::minisign {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kOtherKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};

  static Result<PublicKey> decode(std::string_view base64_file);
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the data
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<uint8_t, 64> global_signature{};

  static Result<Signature> decode(std::string_view base64_file);
};

// Checks the data signature and the global signature over signature + trusted comment.
Status verify(const PublicKey& key, const Signature& signature, std::string_view data);

// Base64 (standard alphabet, padded) to bytes, with the decoder's own message on failure.
Result<std::string> decode_base64(std::string_view text);

}  // namespace corvane::updater::minisign
