#pragma once
// The five page commands of the fetch service and the resources they hand to pages.

#include <memory>
#include <optional>
#include <string>

#include "bridge/plugin.h"
#include "net/runtime.h"
#include "net/system_proxy.h"
#include "services/http_fetch/fetch_request.h"

namespace corvane::http_fetch {

inline constexpr const char* kPluginName = "http";

// What the commands share: the cookie store, the runtime they send and wait on, and the
// service's settings.
struct FetchEnvironment {
  net::Runtime* runtime = nullptr;
  std::shared_ptr<net::CookieJar> cookies;
  bool scope_redirects = false;
  // Test builds only (see FetchContext).
  std::optional<net::Proxy> default_proxy;
  std::optional<std::string> ca_file;
  // Asked for requests whose config names no proxy.
  std::shared_ptr<net::SystemProxy> system_proxy;
};

// "fetch", "fetch_cancel", "fetch_send", "fetch_read_body" and "fetch_cancel_body".
// Every command but fetch_cancel answers from a task of the runtime.
std::shared_ptr<bridge::Plugin> make_fetch_plugin(std::shared_ptr<const FetchEnvironment> environment);

}  // namespace corvane::http_fetch
