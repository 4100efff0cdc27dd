/*
 * Walks the text one sequence at a time and reports the index of the lead byte where the first
 * malformed one starts.
 */
#include "services/http_fetch/utf8.h"

namespace corvane::http_fetch {

std::optional<std::string> utf8_error(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length = 0;
    // Bounds for the second byte, narrowed below to shut out overlong forms (E0, F0), surrogates
    // (ED) and code points above U+10FFFF (F4). ED A0 80 would be U+D800: A0 exceeds 9F, so it
    // fails.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // The length is still 0 for a stray continuation byte and for C0, C1 and F5 upwards. The size
    // test comes before the loop so that a sequence cut short is not read past the end.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      unsigned char c = byte(i + k);
      valid = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    }
    if (!valid) return "invalid utf-8 sequence starting at index " + std::to_string(i);
    i += length;
  }
  return std::nullopt;
}

}  // namespace corvane::http_fetch
