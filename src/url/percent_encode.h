#pragma once
// Percent-encoding as URLs use it: the named code point sets and UTF-8 percent-encode and
// decode. Input is UTF-8; every byte of a code point that falls in a set is written as %XX.

#include <array>
#include <cstdint>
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

namespace detail {

constexpr uint8_t set_bit(EncodeSet set) { return static_cast<uint8_t>(1u << static_cast<int>(set)); }

// One bit per set for each ASCII byte. Each set is the one before it plus some bytes,
// except that the special-query set adds "'" to the query set only and the fragment set
// adds "`" to the C0 control set only.
constexpr std::array<uint8_t, 128> make_encode_set_table() {
  std::array<uint8_t, 128> table{};
  auto add = [&table](std::string_view chars, uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  const uint8_t all = 0xFF;
  for (int c = 0; c < 0x20; ++c) table[c] |= all;
  table[0x7F] |= all;
  const uint8_t from_fragment = all & ~set_bit(EncodeSet::c0_control);
  add(" \"<>", from_fragment);
  add("`", set_bit(EncodeSet::fragment));
  const uint8_t from_query = from_fragment & ~set_bit(EncodeSet::fragment);
  add("#", from_query);
  add("'", set_bit(EncodeSet::special_query));
  const uint8_t from_path = set_bit(EncodeSet::path) | set_bit(EncodeSet::userinfo) |
                            set_bit(EncodeSet::component) | set_bit(EncodeSet::form_urlencoded);
  add("?^`{}", from_path);
  const uint8_t from_userinfo = from_path & ~set_bit(EncodeSet::path);
  add("/:;=@[\\]|", from_userinfo);
  const uint8_t from_component = from_userinfo & ~set_bit(EncodeSet::userinfo);
  add("$%&+,", from_component);
  add("!'()~", set_bit(EncodeSet::form_urlencoded));
  return table;
}

inline constexpr std::array<uint8_t, 128> kEncodeSetTable = make_encode_set_table();

}  // namespace detail

// True when the byte (an ASCII code point or one byte of a multi-byte sequence) is
// written percent-encoded under the set. Every byte >= 0x80 is in every set.
inline bool in_encode_set(unsigned char byte, EncodeSet set) {
  return byte >= 0x80 || (detail::kEncodeSetTable[byte] & detail::set_bit(set)) != 0;
}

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
