#include "url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "url/percent_encode.h"
#include "url/utf.h"

namespace corvane::url {
namespace {

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Stricter than the check for opaque hosts, which lets '%' through. parse_host decodes only once,
// so "%2541" arrives here as "%41" and is refused rather than decoded again.
bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One UTS 46 converter for the process; ICU's UIDNA is safe to share between threads.
const UIDNA* idna_converter() {
  // Opened once, on first use. A failed open is kept as null as well, and idna_to_ascii then fails
  // each later call instead of trying again.
  static const std::unique_ptr<UIDNA, IdnaCloser> converter([] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }());
  return converter.get();
}

// The IDNA errors the URL rules ignore: hyphen placement (CheckHyphens=false) and DNS
// lengths and empty labels (VerifyDnsLength=false).
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ASCII input only needs lowercasing: the URL rules take ASCII labels, "xn--" ones
// included, as they stand.
bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The IDNA mapping table has changed for a few code points since the Unicode version of
// the ICU we build against; browsers follow the newer table, so these are mapped first.
// 0 means the code point is ignored (dropped).
std::optional<char32_t> newer_idna_mapping(char32_t cp) {
  switch (cp) {
    case 0x180E:
    case 0x206A:
    case 0x206B:
    case 0x206C:
    case 0x206D:
    case 0x206E:
    case 0x206F:
      return 0;
    case 0x04C0:
      return 0x04CF;
    case 0x1E9E:
      return 0x00DF;
    case 0x2183:
      return 0x2184;
    case 0x2F868:
      return 0x36FC;
    default:
      return std::nullopt;
  }
}

std::string apply_newer_idna_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (char32_t cp : utf8_to_code_points(domain)) {
    const auto mapped = newer_idna_mapping(cp);
    if (!mapped) {
      append_utf8(out, cp);
    } else if (*mapped != 0) {
      append_utf8(out, *mapped);
    }
  }
  return out;
}

Result<std::string> idna_to_ascii(std::string_view input) {
  const std::string domain = apply_newer_idna_mappings(input);
  const UIDNA* idna = idna_converter();
  if (idna == nullptr) return fail("IDNA is unavailable");
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second attempt has room for the whole
    // name; the extra byte is for the terminator.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(length) + 1);
      continue;
    }
    // ICU reports a bad name in info.errors while status can still be a success, so both are
    // checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
      return fail("invalid international domain name");
    }
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return fail("invalid international domain name");
}

// Parses one dotted part as a number: decimal, "0x" hex or "0" octal. Values above
// 2^32 are clamped there, which is enough to fail every range check.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // A bare "0x" leaves no digits to read and gives 0.
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // A lone "0" stays decimal; "08" comes here and fails on its 8.
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    // Clamping in each round also rules out overflow: the next value is at most 2^32 * 16 + 15,
    // far below 2^64.
    if (value > (1ull << 32)) value = 1ull << 32;
  }
  return value;
}

// Gives at least one part, so callers may use back(): "" gives one empty part, "1.2." gives "1",
// "2" and an empty one. The views point into `input`.
std::vector<std::string_view> split_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = input.find('.', start);
    parts.push_back(input.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("IPv4 address has too many parts");
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last number fills the bytes the other parts leave: below 256 with four parts, 2^24 with
  // two, 2^32 with one. So "127.1" is (127 << 24) + 1, or 127.0.0.1. A number clamped to 2^32
  // fails even the widest limit.
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) {
    return fail("IPv4 address out of range");
  }
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out += '.';
  }
  return out;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before has already written one ":", so a second completes the "::"; only a run
      // at the very start has to write both.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const uint16_t piece = address[i];
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (piece >> shift) & 0xF;
      // Drops leading zeros but keeps the last digit, so a zero piece prints as "0".
      if (leading && digit == 0 && shift > 0) continue;
      leading = false;
      out += kHex[digit];
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Reads the text between the brackets into eight 16-bit pieces, with piece_index the next one to
// fill. `compress` holds the index just after a "::"; the pieces behind it are first stored
// without the full gap and moved to the end once their number is known.
Result<std::string> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  int piece_index = 0;
  std::optional<int> compress;
  size_t pointer = 0;
  auto at = [&](size_t i) -> int { return i < input.size() ? input[i] : -1; };
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return fail("invalid IPv6 address");
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != -1) {
    if (piece_index == 8) return fail("invalid IPv6 address");
    if (at(pointer) == ':') {
      // With a second "::" the length of each gap would be ambiguous.
      if (compress) return fail("invalid IPv6 address");
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(input[pointer])) {
      value = value * 16 + hex_value(input[pointer]);
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return fail("invalid IPv4 part in IPv6 address");
      pointer -= static_cast<size_t>(length);
      // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece_index > 6) return fail("invalid IPv4 part in IPv6 address");
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return fail("invalid IPv4 part in IPv6 address");
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(input[pointer])) {
          return fail("invalid IPv4 part in IPv6 address");
        }
        while (at(pointer) != -1 && is_ascii_digit(input[pointer])) {
          const int number = input[pointer] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A digit after a leading 0: "01" is refused here, while parse_ipv4 reads it as octal.
            return fail("invalid IPv4 part in IPv6 address");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail("invalid IPv4 part in IPv6 address");
          ++pointer;
        }
        // Two decimal parts share a piece: 1.2 becomes 0x0102.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail("invalid IPv4 part in IPv6 address");
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single colon at the end, as in "1:2:", is an error; with "1::" the second colon is still
      // to be read, so it passes.
      if (at(pointer) == -1) return fail("invalid IPv6 address");
    } else if (at(pointer) != -1) {
      return fail("invalid IPv6 address");
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after the "::" to the end, last one first, leaving zeros behind. For "::1",
    // compress is 1 and piece_index 2, so one swap exchanges address[7] with address[1].
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail("invalid IPv6 address");
  }
  return serialize_ipv6(address);
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return fail("invalid host character");
  }
  return percent_encode(input, EncodeSet::c0_control);
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string ascii;
  if (needs_idna(domain)) {
    auto converted = idna_to_ascii(domain);
    if (!converted) return converted;
    ascii = std::move(*converted);
  } else {
    ascii.assign(domain);
    for (char& c : ascii) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    }
  }
  // Checked after the conversion, which can drop characters: a name of nothing but U+206A ends up
  // empty.
  if (ascii.empty()) return fail("empty host");
  for (char c : ascii) {
    // This has to follow the mapping, which can turn a non-ASCII character into a forbidden one,
    // such as U+FF0F into "/".
    if (is_forbidden_domain_code_point(c)) return fail("invalid domain character");
  }
  return ascii;
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  const std::string decoded =
      input.find('%') == std::string_view::npos ? std::string(input) : to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(decoded);
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace corvane::url
