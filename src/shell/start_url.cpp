/*
 * Puts bare paths under the local origin without their leading slashes, so "/status.html" and
 * "status.html" give the same URL.
 */
#include "shell/start_url.h"

#include "shell/schemes.h"

namespace corvane::shell {

std::string start_url(std::string_view url) {
  if (url.empty() || url.find(':') != std::string_view::npos) return std::string(url);
  const size_t path = url.find_first_not_of('/');
  std::string out = std::string(kLocalOrigin) + "/";
  if (path != std::string_view::npos) out += url.substr(path);
  return out;
}

}  // namespace corvane::shell
