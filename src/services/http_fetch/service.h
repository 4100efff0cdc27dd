#pragma once
// The HTTP fetch service: pages send HTTP requests through the shell's own client, within
// the URL scopes of the permission table, sharing one cookie store kept in the cache
// directory.

#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "bridge/plugin.h"
#include "config/app_config.h"
#include "net/runtime.h"
#include "services/http_fetch/commands.h"
#include "services/http_fetch/cookie_jar.h"
#include "shell/app.h"

namespace corvane::http_fetch {

// Settings only a test build gives: every request without a proxy of its own goes through
// `proxy`, and `ca_file` is the certificate file trusted instead of the system store.
struct TestRouting {
  std::optional<std::string> proxy;
  std::optional<std::string> ca_file;
};

// "scopeRedirects" of the "http" block of the plugin settings; off when absent.
bool scope_redirects_setting(const AppConfig& config);

class HttpFetchService final : public shell::Service {
 public:
  explicit HttpFetchService(net::Runtime& runtime, TestRouting routing = {});

  std::string name() const override { return kPluginName; }
  // Opens the cookie file in the cache directory and loads the store. A cache directory
  // that cannot be found or made, or a cookie file that cannot be opened, fails the start.
  Status setup(shell::App& app) override;
  // Writes the cookie file and waits for the write.
  void exit(shell::App& app) override;

  // The page commands, for the bridge. Pages reach them only once setup has run.
  std::shared_ptr<bridge::Plugin> plugin() const { return plugin_; }
  // The cookie store; null before setup.
  std::shared_ptr<CookieJarFile> cookies() const { return cookies_; }

 private:
  std::shared_ptr<FetchEnvironment> environment_;
  std::shared_ptr<bridge::Plugin> plugin_;
  std::shared_ptr<CookieJarFile> cookies_;
};

// Registers the service (on the shared runtime) and its page commands.
std::shared_ptr<HttpFetchService> install(shell::Builder& builder, bridge::Bridge& bridge,
                                          TestRouting routing = {});

}  // namespace corvane::http_fetch
