#pragma once
// The URL scope of the fetch commands: allow and deny lists of URL patterns gathered from
// the permission rows that admitted a call.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/permissions.h"
#include "url/url_pattern.h"

namespace corvane::http_fetch {

// One scope entry: a pattern string or {"url": pattern}. A missing or empty search or hash
// matches anything, and so does a missing or empty pathname or "/", so "https://host"
// and "https://host/" admit every URL of that host. Fails with "`<pattern>` is not a
// valid URL pattern: <reason>".
Result<url::UrlPattern> scope_pattern(const bridge::Json& entry);

class CompiledScope {
 public:
  static Result<CompiledScope> compile(const bridge::UrlScope& scope);
  // No deny pattern matches and at least one allow pattern does.
  bool admits(std::string_view url) const;

 private:
  std::vector<url::UrlPattern> allow_;
  std::vector<url::UrlPattern> deny_;
};

}  // namespace corvane::http_fetch
