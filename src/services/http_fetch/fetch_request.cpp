/*
 * Turns a decoded fetch config into either an HTTP request or an already decoded data: URL;
 * nothing is sent here. prepare_fetch checks the method and headers first, then the scheme, the
 * scope, the danger settings and the proxies, and the first failure ends it with its message.
 * Headers the page may not set are dropped without an error. Those added on the client's behalf
 * are appended after that filter, so names forbidden to the page can still be set there.
 */
#include "services/http_fetch/fetch_request.h"

#include <algorithm>
#include <array>
#include <climits>

#include "base/ascii.h"
#include "services/http_fetch/url_scope.h"
#include "url/url.h"

namespace corvane::http_fetch {
namespace {

// Searched with a lower-cased name, so an entry with a capital letter would not match anything.
// The "proxy-" and "sec-" families are matched by prefix in is_forbidden_header instead.
constexpr std::array<std::string_view, 19> kForbiddenHeaders = {
    "accept-charset",
    "accept-encoding",
    "access-control-request-headers",
    "access-control-request-method",
    "connection",
    "content-length",
    "cookie",
    "date",
    "dnt",
    "expect",
    "host",
    "origin",
    "referer",
    "set-cookie",
    "te",
    "trailer",
    "transfer-encoding",
    "upgrade",
    "via",
};

using ascii::lower;

// Serves for both methods and header names: an empty string, a space, a colon, a control character
// or a non-ASCII byte fails.
bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// CR and LF fall below 0x20 and fail, so a value cannot begin a header line of its own. The
// unsigned cast lets bytes from 0x80 up pass where char is signed and they would compare as
// negative. An empty value passes.
bool is_header_value(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
  });
}

bool has_header(const net::Headers& headers, std::string_view name) {
  return net::find_header(headers, name) != nullptr;
}

// A proxy the client can use: an http(s) or socks URL with a host. The URL is not echoed
// in the message, since it may carry credentials.
Status check_proxy(const net::Proxy& proxy) {
  auto url = url::Url::parse(proxy.url);
  if (!url) return fail("builder error: invalid proxy URL: " + url.error().message);
  static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                               "socks4a", "socks5", "socks5h"};
  if (std::find(kSchemes.begin(), kSchemes.end(), url->scheme()) == kSchemes.end())
    return fail("builder error: unsupported proxy scheme " + std::string(url->scheme()));
  if (url->hostname().empty()) return fail("builder error: invalid proxy URL: empty host");
  return {};
}

}  // namespace

bool is_forbidden_header(std::string_view name) {
  std::string n = lower(name);
  return n.starts_with("proxy-") || n.starts_with("sec-") ||
         std::find(kForbiddenHeaders.begin(), kForbiddenHeaders.end(), n) != kForbiddenHeaders.end();
}

std::string origin_of(std::string_view page_url) {
  auto url = url::Url::parse(page_url);
  if (!url) return "null";
  if (url->is_special()) return url->origin();
  if (!url->has_host() || url->hostname().empty()) return "null";
  return std::string(url->scheme()) + "://" + url->host();
}

Result<PreparedFetch> prepare_fetch(FetchConfig config, const FetchContext& context) {
  if (!is_token(config.method)) return fail("invalid HTTP method");
  net::Headers headers;
  for (auto& [name, value] : config.headers) {
    if (!is_token(name)) return fail("invalid HTTP header name");
    // Skipped before the value is looked at, so a forbidden header with a malformed value does not
    // fail the fetch.
    if (is_forbidden_header(name)) continue;
    if (!is_header_value(value)) return fail("failed to parse header value");
    headers.emplace_back(std::move(name), std::move(value));
  }

  auto url = url::Url::parse(config.url);
  if (!url) return fail(url.error());
  const std::string scheme(url->scheme());
  // Answered from the URL itself, so the scope, danger and proxy steps below do not apply to it.
  if (scheme == "data") {
    auto data = decode_data_url(config.url);
    if (!data) return fail(data.error());
    return PreparedFetch(std::move(*data));
  }
  if (scheme != "http" && scheme != "https") return fail("scheme " + scheme + " not supported");

  auto scope = CompiledScope::compile(context.scope);
  if (!scope) return fail(scope.error());
  if (!scope->admits(config.url)) return fail("url not allowed on the configured scope: " + config.url);

  // Presence alone is refused, even when both flags are false.
  if (config.danger) return fail("dangerous settings used but are not enabled");

  net::HttpRequest request;
  request.method = config.method;
  request.url = config.url;
  if (config.connect_timeout_ms)
    request.connect_timeout = std::chrono::milliseconds(*config.connect_timeout_ms);
  // Clamped before the cast, which would otherwise wrap: with a 32-bit unsigned, 4294967296 would
  // turn into 0 redirects.
  if (config.max_redirections)
    request.max_redirects = static_cast<unsigned>(std::min<uint64_t>(*config.max_redirections, UINT_MAX));
  if (context.scope_redirects) {
    // The callback outlives this call, so it shares ownership of the compiled scope. `scope` is
    // moved from here and must not be used further down.
    auto shared = std::make_shared<CompiledScope>(std::move(*scope));
    request.redirect_check = [shared](const std::string& target) -> Status {
      if (shared->admits(target)) return {};
      return fail("url not allowed on the configured scope: " + target);
    };
  }
  if (config.proxy) {
    // Each proxy given is checked, including one that this URL's scheme would not use.
    for (const auto* proxy : {&config.proxy->all, &config.proxy->http, &config.proxy->https})
      if (*proxy)
        if (Status usable = check_proxy(**proxy); !usable) return fail(usable.error());
    request.proxy = std::move(*config.proxy);
  } else if (context.default_proxy) {
    request.proxy.all = context.default_proxy;
  } else {
    request.system_proxy = context.system_proxy;
  }
  request.tls.ca_file = context.ca_file;
  // A partial body cannot be decompressed on its own: ranges travel as stored.
  request.decompress = !has_header(headers, "range");
  request.cookies = context.cookies;

  if (!has_header(headers, "accept")) headers.emplace_back("accept", "*/*");
  // A body that is present but empty does not take this branch, and the method is compared
  // case-sensitively. The test needs config.data before it is moved into the request below.
  if (!config.data && (config.method == "POST" || config.method == "PUT"))
    headers.emplace_back("content-length", "0");
  if (has_header(headers, "range")) headers.emplace_back("accept-encoding", "identity");
  if (!has_header(headers, "user-agent")) headers.emplace_back("user-agent", std::string(kDefaultUserAgent));
  // The page's own "origin" was dropped by the filter above, so this one does not duplicate it.
  if (context.page_url) headers.emplace_back("origin", origin_of(*context.page_url));
  request.body = std::move(config.data);
  request.headers = std::move(headers);
  return PreparedFetch(std::move(request));
}

}  // namespace corvane::http_fetch
