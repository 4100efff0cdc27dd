/*
 * Answers 405 for the two content schemes unless the method is exactly "GET" or "HEAD", upper case
 * included; nullopt means no refusal on these grounds.
 */
#include "shell/app.h"

#include "shell/schemes.h"

namespace corvane::shell {

std::optional<SchemeResponse> refuse_by_method(std::string_view scheme, std::string_view method) {
  if (scheme != kLocalScheme && scheme != kAssetScheme) return std::nullopt;
  if (method == "GET" || method == "HEAD") return std::nullopt;
  SchemeResponse response;
  response.status = 405;
  response.content_type = "text/plain";
  response.headers = {{"Allow", "GET, HEAD"}};
  return response;
}

}  // namespace corvane::shell
