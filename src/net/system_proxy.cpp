/*
 * Picks one proxy out of a resolver's list of answers, and logs when such an answer came too late.
 * The choice is plain string work that keeps no state, while the log line is held back by a flag
 * in the notice and carries only the scheme, host and port of the URL.
 */
#include "net/system_proxy.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/log.h"

namespace corvane::net {
namespace {

// scheme://host[:port] of a URL: no user name, password, path or query reaches the log.
std::string site_of(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "(unreadable URL)";
  const size_t authority = scheme_end + 3;
  std::string host = url.substr(authority, url.find_first_of("/?#", authority) - authority);
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  return url.substr(0, authority) + host;
}

}  // namespace

void SlowProxyNotice::tell(const std::string& url, std::chrono::milliseconds waited) {
  // Setting the flag and reading its old value is one atomic step, so of several requests giving
  // up together just one writes the line.
  if (told_.exchange(true)) return;
  log_line("system proxy", "no answer for " + site_of(url) + " within " + std::to_string(waited.count()) +
                               " ms; connecting directly");
}

std::optional<Proxy> first_usable_proxy(const std::vector<std::string>& answers) {
  static constexpr std::array<std::string_view, 6> kUsable = {"http",    "https",  "socks4",
                                                              "socks4a", "socks5", "socks5h"};
  for (const std::string& answer : answers) {
    const size_t separator = answer.find("://");
    if (separator == std::string::npos || separator == 0) continue;
    std::string scheme = answer.substr(0, separator);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // The list is in order of preference, so "direct" ends the search even when a usable proxy
    // follows it.
    if (scheme == "direct") return std::nullopt;
    const std::string rest = answer.substr(separator + 3);
    if (rest.empty() || rest.front() == '/') continue;
    // A socks proxy of no stated version speaks the current one.
    if (scheme == "socks") return Proxy{"socks5://" + rest, std::nullopt, {}};
    if (std::find(kUsable.begin(), kUsable.end(), scheme) != kUsable.end())
      return Proxy{scheme + "://" + rest, std::nullopt, {}};
  }
  return std::nullopt;
}

}  // namespace corvane::net
