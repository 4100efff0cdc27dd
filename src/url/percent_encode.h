#pragma once
// Percent-encoding as URLs use it: the named code point sets and UTF-8 percent-encode and
// decode. Input is UTF-8; every byte of a code point that falls in a set is written as %XX.

#include <string>
#include <string_view>

namespace corvane::url {

enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// True when the byte (an ASCII code point or one byte of a multi-byte sequence) is
// written percent-encoded under the set. Every byte >= 0x80 is in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, percent-encoding the bytes in `set`. With `space_as_plus`
// a space becomes "+" (form bodies).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus = false);

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// Replaces every %XX with its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

// Replaces invalid UTF-8 sequences with U+FFFD, as decoding bytes to text does.
std::string to_valid_utf8(std::string_view input);

bool is_valid_utf8(std::string_view input);

}  // namespace corvane::url
