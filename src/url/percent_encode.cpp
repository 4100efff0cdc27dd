/*
 * Encodes, decodes and repairs the bytes that go into and out of URL text. Encoding asks
 * in_encode_set about each byte and writes it either as it stands or as three characters. The
 * UTF-8 check and the UTF-8 repair share one helper that measures the sequence at an index, so
 * they agree on what counts as valid. Nothing is remembered between calls.
 */
#include "url/percent_encode.h"

#include <cstdint>

namespace corvane::url {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the sequence at `i` as the Encoding standard's UTF-8 decoder does. Returns the
// number of bytes it covers and whether they formed a code point; an invalid sequence
// covers its maximal subpart, which becomes a single U+FFFD.
struct Utf8Step {
  size_t length;
  bool valid;
};

// `i` must lie inside `s`. For E2 82 41 the result is {2, false}: 82 is accepted, 41 is outside
// 80..BF, so the next step starts at 41 and the letter is kept.
Utf8Step utf8_step(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {1, true};
  size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // The narrowed second-byte ranges shut out overlong forms after E0 and surrogates after ED.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {1, false};
  }
  size_t length = 1;
  for (size_t k = 0; k < needed; ++k) {
    if (i + length >= s.size()) return {length, false};
    const auto next = static_cast<unsigned char>(s[i + length]);
    if (next < lower || next > upper) return {length, false};
    // Only the first continuation byte has a narrowed range.
    lower = 0x80;
    upper = 0xBF;
    ++length;
  }
  return {length, true};
}

}  // namespace

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus) {
  for (char ch : input) {
    const auto byte = static_cast<unsigned char>(ch);
    if (space_as_plus && byte == ' ') {
      out += '+';
    } else if (in_encode_set(byte, set)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set, space_as_plus);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input, so a trailing "%4" is copied unchanged. "%41" gives 4
    // * 16 + 1 = 65, the letter "A".
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view input) {
  for (size_t i = 0; i < input.size();) {
    const Utf8Step step = utf8_step(input, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  for (size_t i = 0; i < input.size();) {
    const Utf8Step step = utf8_step(input, i);
    if (step.valid) {
      out.append(input.substr(i, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += step.length;
  }
  return out;
}

}  // namespace corvane::url
