/*
 * Splits a data: URL into a media type and a body. The address is parsed and serialized, its
 * fragment is cut off and the rest is divided at the first comma. The part after the comma is
 * percent-decoded, and then base64-decoded if the media type ends in the marker for it. The halves
 * fail differently: a body that does not decode fails the call, while a media type that does not
 * parse is replaced by US-ASCII plain text.
 */
#include "services/http_fetch/data_url.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "url/percent_encode.h"
#include "url/url.h"

namespace corvane::http_fetch {
namespace {

using ascii::lower;
using ascii::trim;

constexpr std::string_view kAsciiWhitespace = " \t\r\n\f";

bool is_http_whitespace(char c) { return ascii::kHttpWhitespace.find(c) != std::string_view::npos; }
bool is_ascii_whitespace(char c) { return kAsciiWhitespace.find(c) != std::string_view::npos; }

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

bool is_quoted_string_char(char c) {
  // Unsigned, so that bytes from 0x80 up count as allowed; as a signed char they would be negative
  // and fail the comparison.
  auto u = static_cast<unsigned char>(c);
  return u == '\t' || (u >= 0x20 && u != 0x7F);
}

// A MIME type in serialized form, or nullopt when `input` is none.
std::optional<std::string> parse_mime_type(std::string_view input) {
  input = trim(input, ascii::kHttpWhitespace);
  size_t slash = input.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string type = lower(input.substr(0, slash));
  std::string_view rest = input.substr(slash + 1);
  size_t semicolon = rest.find(';');
  // Without a semicolon the count is npos, and substr then takes everything to the end.
  std::string subtype = lower(trim(rest.substr(0, semicolon), ascii::kHttpWhitespace));
  if (!is_token(type) || !is_token(subtype)) return std::nullopt;

  std::vector<std::pair<std::string, std::string>> parameters;
  size_t pos = semicolon == std::string_view::npos ? rest.size() : semicolon;
  // At the top of each turn `pos` stands on a ";". Every path through the body moves on to the
  // next one or to the end, so empty parameters as in ";;" cannot stall the loop.
  while (pos < rest.size()) {
    ++pos;  // the ";"
    while (pos < rest.size() && is_http_whitespace(rest[pos])) ++pos;
    size_t name_end = pos;
    while (name_end < rest.size() && rest[name_end] != ';' && rest[name_end] != '=') ++name_end;
    std::string name = lower(rest.substr(pos, name_end - pos));
    pos = name_end;
    // A name that reaches the end or a ";" without "=" has no value and is dropped.
    if (pos >= rest.size()) break;
    if (rest[pos] == ';') continue;
    ++pos;  // the "="
    std::string value;
    if (pos < rest.size() && rest[pos] == '"') {
      ++pos;
      // Within quotes a ";" belongs to the value and a backslash makes the next character literal;
      // a lone backslash at the very end is kept. If the closing quote is missing, the value runs
      // to the end of the input.
      while (pos < rest.size() && rest[pos] != '"') {
        if (rest[pos] == '\\' && pos + 1 < rest.size()) ++pos;
        value += rest[pos++];
      }
      while (pos < rest.size() && rest[pos] != ';') ++pos;
    } else {
      size_t end = rest.find(';', pos);
      if (end == std::string_view::npos) end = rest.size();
      value = trim(rest.substr(pos, end - pos), ascii::kHttpWhitespace);
      pos = end;
      // An empty value is dropped when unquoted but kept when quoted: `a=` disappears, while
      // `a=""` survives and is written back with its quotes.
      if (value.empty()) continue;
    }
    // The first parameter of a name wins; later ones are ignored.
    bool known =
        std::any_of(parameters.begin(), parameters.end(), [&](const auto& p) { return p.first == name; });
    if (is_token(name) && std::all_of(value.begin(), value.end(), is_quoted_string_char) && !known)
      parameters.emplace_back(std::move(name), std::move(value));
  }

  std::string serialized = type + "/" + subtype;
  for (const auto& [name, value] : parameters) {
    serialized += ";" + name + "=";
    // Quotes are written only where needed: `a="b"` comes out as `a=b`, while `a="b c"` keeps
    // them. The empty value is no token, so it is quoted too.
    if (is_token(value)) {
      serialized += value;
      continue;
    }
    serialized += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') serialized += '\\';
      serialized += c;
    }
    serialized += '"';
  }
  return serialized;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The forgiving base64 decode of the web platform: whitespace ignored, padding optional.
std::optional<std::string> forgiving_base64_decode(std::string_view input) {
  std::string data;
  for (char c : input)
    if (!is_ascii_whitespace(c)) data += c;
  if (data.size() % 4 == 0 && data.ends_with('=')) data.pop_back();
  if (data.size() % 4 == 0 && data.ends_with('=')) data.pop_back();
  // One character over a multiple of four carries just six bits, too few for a byte.
  if (data.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : data) {
    int v = base64_value(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // "YWI" brings in 18 bits: a byte leaves after the second character and another after the
    // third, giving "ab". The two bits left over are dropped unchecked.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

Result<DataUrl> decode_data_url(std::string_view address) {
  auto url = url::Url::parse(address);
  if (!url || url->scheme() != "data") return fail(std::string(kDataUrlProcessError));
  std::string_view input = url->href();
  // The scheme was checked above, so the serialized URL begins with "data:" and cutting that many
  // characters is in range.
  input = input.substr(0, input.find('#')).substr(std::string_view("data:").size());
  size_t comma = input.find(',');
  if (comma == std::string_view::npos) return fail(std::string(kDataUrlProcessError));
  std::string mime(trim(input.substr(0, comma), kAsciiWhitespace));
  // Percent-decoding comes before base64, so "%2B" reaches the base64 decoder as "+". The media
  // type is left undecoded.
  std::string body = url::percent_decode(input.substr(comma + 1));

  // ";base64" at the end of the media type, spaces allowed before the word.
  std::string_view head = mime;
  bool base64 = false;
  // For "text/html; BASE64" the word matches in any case, the space is skipped and the ";" is
  // removed, leaving "text/html". A bare "base64" with no ";" before it is not taken as the
  // marker.
  if (head.size() >= 6 && lower(head.substr(head.size() - 6)) == "base64") {
    std::string_view before = head.substr(0, head.size() - 6);
    while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
    if (!before.empty() && before.back() == ';') {
      base64 = true;
      before.remove_suffix(1);
      // `before` points into the buffer of `mime`, so the text is copied out before the assignment
      // overwrites it.
      mime = std::string(before);
    }
  }
  if (base64) {
    auto decoded = forgiving_base64_decode(body);
    if (!decoded) return fail(std::string(kDataUrlDecodeError));
    body = std::move(*decoded);
  }
  // A type may be left out while its parameters stay: ";charset=utf-8" is read as
  // "text/plain;charset=utf-8".
  if (mime.starts_with(';')) mime = "text/plain" + mime;
  return DataUrl{url->href(), parse_mime_type(mime).value_or("text/plain;charset=US-ASCII"), std::move(body)};
}

}  // namespace corvane::http_fetch
