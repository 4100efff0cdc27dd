/*
 * Decodes public keys and signatures from the base64 text of a whole file, then checks data
 * against them. Both decode functions take the same path: the outer base64 is undone, the text is
 * split into lines, and selected lines are base64-decoded again to an exact size before fixed
 * offsets are cut out of them. verify takes the two decoded values and needs no other state. The
 * cryptography library is initialised on first use, by whichever call comes first.
 */
#include "services/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "url/percent_encode.h"

namespace corvane::updater::minisign {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The static makes initialisation run once, even with several threads, and keeps the outcome:
// after a failure each later call reports failure too.
bool init_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The text of a base64-wrapped file, split into lines without their line ends.
Result<std::vector<std::string>> file_lines(std::string_view base64_file) {
  auto bytes = decode_base64(base64_file);
  if (!bytes) return fail(bytes.error());
  // A file path or raw key can happen to be decodable base64, but its bytes are then rarely text,
  // so this catches the mix-up with a helpful message.
  if (!url::is_valid_utf8(*bytes))
    return fail(
        "The signature could not be decoded: it must be the content of the signature file produced by the "
        "packaging tool, not that file's path or another encoding");
  std::vector<std::string> lines;
  std::string_view rest = *bytes;
  // Empty lines in the middle are kept, since callers address lines by index; a final line end
  // adds no extra line, so "a\n\nb\n" gives "a", "" and "b".
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// The exact size check is what lets callers read the algorithm bytes and cut fixed ranges without
// further bounds checks.
Result<std::string> decode_line(const std::vector<std::string>& lines, size_t index, size_t expected_size) {
  if (lines.size() <= index) return fail(std::string(kInvalidEncoding));
  auto bytes = decode_base64(lines[index]);
  if (!bytes || bytes->size() != expected_size) return fail(std::string(kInvalidEncoding));
  return bytes;
}

// "Ed" or "ED"; anything else is a format this build does not know.
Result<bool> algorithm_is_prehashed(std::string_view bytes) {
  if (bytes[0] == 'E' && bytes[1] == 'd') return false;
  if (bytes[0] == 'E' && bytes[1] == 'D') return true;
  return fail(std::string(kUnsupportedAlgorithm));
}

template <size_t N>
void copy_into(std::array<uint8_t, N>& out, std::string_view bytes) {
  // Reads N bytes whatever the view's length, so the caller must pass at least N.
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), N, out.begin());
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!init_sodium()) return fail("cannot initialise the cryptography library");
  // Four symbols give at most three bytes, and the extra 3 covers the rounding down: 56 symbols
  // get 45 bytes of room for 42 decoded ones.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, the decoder stops at a foreign symbol without failing, so the end
  // must also be compared with the end of the text. No symbols are ignored, so a stray space or
  // line end is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    size_t at = end ? static_cast<size_t>(end - text.data()) : 0;
    return fail("Invalid base64 text: unexpected symbol or length at offset " + std::to_string(at));
  }
  out.resize(length);
  return out;
}

Result<PublicKey> PublicKey::decode(std::string_view base64_file) {
  auto lines = file_lines(base64_file);
  if (!lines) return fail(lines.error());
  auto bytes = decode_line(*lines, 1, 42);
  if (!bytes) return fail(bytes.error());
  auto prehashed = algorithm_is_prehashed(*bytes);
  if (!prehashed) return fail(prehashed.error());
  PublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<Signature> Signature::decode(std::string_view base64_file) {
  auto lines = file_lines(base64_file);
  if (!lines) return fail(lines.error());
  // 2 algorithm bytes, 8 key id bytes and 64 signature bytes make 74.
  auto bytes = decode_line(*lines, 1, 74);
  if (!bytes) return fail(bytes.error());
  // The line count is tested first, because the trusted comment is read at index 2 and the global
  // signature at index 3.
  if (lines->size() < 4 || !(*lines)[2].starts_with(kTrustedPrefix))
    return fail(std::string(kInvalidEncoding));
  auto global = decode_line(*lines, 3, 64);
  if (!global) return fail(global.error());
  auto prehashed = algorithm_is_prehashed(*bytes);
  if (!prehashed) return fail(prehashed.error());
  Signature signature;
  signature.prehashed = *prehashed;
  copy_into(signature.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(signature.signature, std::string_view(*bytes).substr(10, 64));
  signature.trusted_comment = (*lines)[2].substr(kTrustedPrefix.size());
  copy_into(signature.global_signature, *global);
  return signature;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!init_sodium()) return fail("cannot initialise the cryptography library");
  // Comparing the ids first lets a wrong key be told apart from altered data.
  if (key.key_id != signature.key_id) return fail(std::string(kOtherKey));
  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  unsigned long long message_size = data.size();
  // Declared outside the branch because message points into it until the signature has been
  // checked.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), message, message_size, nullptr, 0);
    message = digest.data();
    message_size = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size, key.key.data()) != 0)
    return fail(std::string(kVerificationFailed));
  // The global signature covers the 64 signature bytes followed by the comment without its prefix.
  // Without this second check the comment, and a version read from it, could be changed while the
  // data signature still matched.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return fail(std::string(kVerificationFailed));
  return {};
}

}  // namespace corvane::updater::minisign
