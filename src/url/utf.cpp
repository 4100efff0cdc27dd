/*
 * Converts in both directions by shifting six payload bits per continuation byte. Decoding repairs
 * its input first, and both directions build a new string.
 */
#include "url/utf.h"

#include "url/percent_encode.h"

namespace corvane::url {

std::u32string utf8_to_code_points(std::string_view raw) {
  // The loop below reads continuation bytes without checking them or the end of the text, so it
  // needs valid UTF-8.
  const std::string valid = is_valid_utf8(raw) ? std::string(raw) : to_valid_utf8(raw);
  std::u32string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload of the lead byte, 0x1F for two bytes: C3 A9 gives 3, then (3 <<
    // 6) | 0x29 = U+00E9.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    }
    out += cp;
    i += length;
  }
  return out;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string code_points_to_utf8(std::u32string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char32_t cp : input) append_utf8(out, cp);
  return out;
}

}  // namespace corvane::url
