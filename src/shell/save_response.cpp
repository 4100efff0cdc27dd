#include "shell/save_response.h"

#include "base/ascii.h"

namespace corvane::shell {

bool should_save_response(const ResponseFacts& response) {
  if (response.status == 204 || response.status == 205) return false;
  return is_attachment_disposition(response.content_disposition) || !response.engine_can_show;
}

bool is_attachment_disposition(std::string_view header) {
  // The type is the token before the first parameter.
  return ascii::iequals(ascii::trim(header.substr(0, header.find(';'))), "attachment");
}

}  // namespace corvane::shell
