/*
 * Turns form text into name/value pairs and back; the parser splits the raw text before decoding
 * it, so "%26" or "%3D" inside a value stays data.
 */
#include "url/form_urlencoded.h"

#include "url/percent_encode.h"

namespace corvane::url {
namespace {

std::string decode_form_text(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    // Done before percent-decoding, so that "%2B" still comes out as "+".
    if (c == '+') c = ' ';
  }
  return to_valid_utf8(percent_decode(plus_as_space));
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  while (!input.empty()) {
    const size_t amp = input.find('&');
    const std::string_view sequence = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view() : input.substr(amp + 1);
    // "a=1&&b" yields ("a", "1") and ("b", ""), with no pair for the gap.
    if (sequence.empty()) continue;
    const size_t eq = sequence.find('=');
    const std::string_view name = sequence.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
    pairs.emplace_back(decode_form_text(name), decode_form_text(value));
  }
  return pairs;
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Each pair writes at least its "=", so `out` is empty only before the first.
    if (!out.empty()) out += '&';
    percent_encode_append(out, to_valid_utf8(name), EncodeSet::form_urlencoded, true);
    out += '=';
    percent_encode_append(out, to_valid_utf8(value), EncodeSet::form_urlencoded, true);
  }
  return out;
}

}  // namespace corvane::url
