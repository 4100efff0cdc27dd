#include "shell/save_response.h"

#include <cctype>

namespace corvane::shell {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool should_save_response(const ResponseFacts& response) {
  if (response.status == 204 || response.status == 205) return false;
  return is_attachment_disposition(response.content_disposition) || !response.engine_can_show;
}

bool is_attachment_disposition(std::string_view header) {
  // The type is the token before the first parameter.
  std::string_view type = header.substr(0, header.find(';'));
  while (!type.empty() && is_space(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_space(type.back())) type.remove_suffix(1);
  constexpr std::string_view kAttachment = "attachment";
  if (type.size() != kAttachment.size()) return false;
  for (size_t i = 0; i < type.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(type[i])) != kAttachment[i]) return false;
  }
  return true;
}

}  // namespace corvane::shell
