// The system proxy on Linux: GIO's default proxy resolver, which follows the desktop's
// proxy settings and the proxy environment variables (no_proxy included).

#include "net/system_proxy.h"

#include <gio/gio.h>

namespace corvane::net {
namespace {

class GioSystemProxy final : public SystemProxy {
 public:
  std::optional<Proxy> proxy_for(const std::string& url) override {
    GError* error = nullptr;
    gchar** answers = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
    // A URL the resolver cannot read goes direct, as it would without any settings.
    if (!answers) {
      g_clear_error(&error);
      return std::nullopt;
    }
    std::vector<std::string> list;
    for (gchar** answer = answers; *answer; ++answer) list.emplace_back(*answer);
    g_strfreev(answers);
    return first_usable_proxy(list);
  }
};

}  // namespace

std::shared_ptr<SystemProxy> system_proxy() {
  static const auto proxy = std::make_shared<GioSystemProxy>();
  return proxy;
}

}  // namespace corvane::net
