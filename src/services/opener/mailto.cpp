#include "services/opener/mailto.h"

#include <algorithm>
#include <cctype>

namespace corvane::opener {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A field name as a mail program reads it: percent-decoded, lower case, without the
// spaces around it.
std::string field_name(std::string_view field) {
  const std::string_view raw = field.substr(0, field.find('='));
  std::string name;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
      name += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
      i += 2;
    } else {
      name += raw[i];
    }
  }
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  return lower(name);
}

}  // namespace

std::string without_mail_attachments(std::string_view url) {
  if (lower(url.substr(0, 7)) != "mailto:") return std::string(url);
  const size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  const size_t fragment = url.find('#', query);
  const std::string_view fields =
      url.substr(query + 1, fragment == std::string_view::npos ? fragment : fragment - query - 1);

  std::string kept;
  bool removed = false;
  size_t start = 0;
  while (start <= fields.size()) {
    const size_t end = std::min(fields.find('&', start), fields.size());
    const std::string_view field = fields.substr(start, end - start);
    const std::string name = field_name(field);
    if (name == "attach" || name == "attachment") {
      removed = true;
    } else if (!field.empty()) {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    start = end + 1;
  }
  if (!removed) return std::string(url);
  std::string out(url.substr(0, query));
  if (!kept.empty()) out += "?" + kept;
  if (fragment != std::string_view::npos) out += url.substr(fragment);
  return out;
}

}  // namespace corvane::opener
