/*
 * Rebuilds a mailto URL from its decoded pieces so that only a short list of fields survives.
 * safe_mail_link cuts the link at "#" and then at the first "?", and fields_of splits what
 * follows. Names and values are separated before they are decoded, so an encoded separator cannot
 * create a new field. What is kept goes through percent_decoded and then percent_encoded, with the
 * mark set for its place in the link.
 */
#include "services/opener/mailto.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "base/ascii.h"

namespace corvane::opener {
namespace {

constexpr std::array<std::string_view, 6> kHarmlessFields = {"to",      "cc",   "bcc",
                                                             "subject", "body", "in-reply-to"};

// Characters written as they are; everything else is percent-encoded. Both sets leave
// out "%", "&", "#" and "?" of the structure; values also leave out "=", ";" and "+",
// which mail programs read as a separator or a space.
constexpr std::string_view kAddressMarks = "-._~!$'()*+,:;=@";
constexpr std::string_view kValueMarks = "-._~!$'()*,:@/";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes its byte; a "%" without two hex digits stays a "%".
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits just used, so a decoded "%" is not read again: "%2526" gives "%26",
      // not "&".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percent_encoded(std::string_view text, std::string_view marks) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // A signed char above 0x7F would be negative, which std::isalnum does not accept and which
    // would spoil the shift below; as an unsigned byte, 0xC3 gives "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || marks.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool is_harmless(const std::string& name) {
  return std::find(kHarmlessFields.begin(), kHarmlessFields.end(), name) != kHarmlessFields.end();
}

// The fields of a query, "&" and "&amp;" both read as the separator.
std::vector<std::string_view> fields_of(std::string_view query) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // With `<=`, an empty query or a trailing "&" yields an empty field, which the caller drops
  // because its name is not on the list.
  while (start <= query.size()) {
    const size_t end = std::min(query.find('&', start), query.size());
    fields.push_back(query.substr(start, end - start));
    start = end + 1;
    if (start < query.size() && ascii::iequals(query.substr(start, 4), "amp;")) start += 4;
  }
  return fields;
}

}  // namespace

std::string safe_mail_link(std::string_view url) {
  constexpr std::string_view kScheme = "mailto:";
  if (!ascii::iequals(url.substr(0, kScheme.size()), kScheme)) return std::string(url);
  const std::string_view rest = url.substr(kScheme.size());
  const std::string_view link = rest.substr(0, rest.find('#'));
  const size_t question = link.find('?');
  std::string out = "mailto:" + percent_encoded(percent_decoded(link.substr(0, question)), kAddressMarks);
  if (question == std::string_view::npos) return out;
  char separator = '?';
  for (const std::string_view field : fields_of(link.substr(question + 1))) {
    const size_t equals = field.find('=');
    const std::string name = ascii::lower(percent_decoded(field.substr(0, equals)));
    if (!is_harmless(name)) continue;
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
    // For example, "subject=a%26cc%3Db" decodes to the value "a&cc=b" and is written as
    // "a%26cc%3Db", still one value.
    out += separator + name + "=" + percent_encoded(percent_decoded(value), kValueMarks);
    // Changes only once a field is kept, so the first kept field follows "?" even when earlier
    // ones were dropped.
    separator = '&';
  }
  return out;
}

}  // namespace corvane::opener
