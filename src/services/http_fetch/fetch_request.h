#pragma once
// Turning a page's FetchConfig into a request ready to be sent (or, for a data: URL, a
// response ready to be read): the method, header, scheme, scope and settings rules.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "bridge/permissions.h"
#include "net/http.h"
#include "services/http_fetch/data_url.h"
#include "services/http_fetch/fetch_config.h"

namespace corvane::http_fetch {

// The user agent sent when the page names none.
inline constexpr std::string_view kDefaultUserAgent = "corvane-http-fetch/1.0";

// What a fetch is checked against and built with besides the page's own config.
struct FetchContext {
  bridge::UrlScope scope;               // joined scopes of the admitting rows
  std::optional<std::string> page_url;  // the calling webview's URL; nullopt when unreadable
  bool scope_redirects = false;         // redirect targets must be in the scope as well
  std::shared_ptr<net::CookieJar> cookies;
  // Test builds only: a proxy for requests whose config names none, and a certificate
  // file trusted instead of the system store.
  std::optional<net::Proxy> default_proxy;
  std::optional<std::string> ca_file;
  // Asked which proxy a request goes through when neither the config nor `default_proxy`
  // names one.
  std::shared_ptr<net::SystemProxy> system_proxy;
};

using PreparedFetch = std::variant<net::HttpRequest, DataUrl>;

// Every rejection of "plugin:http|fetch" after argument decoding, with the page's text.
Result<PreparedFetch> prepare_fetch(FetchConfig config, const FetchContext& context);

// Whether the page may not set a header of this name (compared case-insensitively).
bool is_forbidden_header(std::string_view name);

// The origin the "origin" header names for a page URL: scheme, host and port, also for the
// shell's own schemes; "null" when the URL has no host.
std::string origin_of(std::string_view page_url);

}  // namespace corvane::http_fetch
