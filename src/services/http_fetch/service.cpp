/*
 * Ties the fetch commands to the app's life cycle. The service and its plugin share one
 * FetchEnvironment: the constructor fills in the runtime, the routing and the system proxy, and
 * setup later adds the cookie store and the redirect setting to the same object.
 */
#include "services/http_fetch/service.h"

#include "base/paths.h"

namespace corvane::http_fetch {

// A missing block, a block that is not an object and a value that is not a boolean, such as the
// string "true", all count as off rather than as an error.
bool scope_redirects_setting(const AppConfig& config) {
  const nlohmann::json* settings = config.plugin(kPluginName);
  if (!settings || !settings->is_object()) return false;
  auto flag = settings->find("scopeRedirects");
  return flag != settings->end() && flag->is_boolean() && flag->get<bool>();
}

HttpFetchService::HttpFetchService(net::Runtime& runtime, TestRouting routing)
    : environment_(std::make_shared<FetchEnvironment>()) {
  // Kept as a bare pointer, so the runtime must outlive the environment.
  environment_->runtime = &runtime;
  if (routing.proxy) environment_->default_proxy = net::Proxy{*routing.proxy, std::nullopt, ""};
  environment_->ca_file = std::move(routing.ca_file);
  environment_->system_proxy = net::system_proxy();
  plugin_ = make_fetch_plugin(environment_);
}

Status HttpFetchService::setup(shell::App& app) {
  const AppConfig& config = app.config();
  auto directory = cache_directory(config.identifier);
  if (!directory) return fail("the cache directory could not be determined");
  auto jar = CookieJarFile::open(*directory);
  if (!jar) return fail(jar.error());
  cookies_ = *jar;
  // Setup runs before any page exists, so no command reads these while they change.
  environment_->cookies = cookies_;
  environment_->scope_redirects = scope_redirects_setting(config);
  return {};
}

void HttpFetchService::exit(shell::App&) {
  // Null when setup did not get as far as opening the store. A failed flush is not reported.
  if (cookies_) (void)cookies_->flush();
}

std::shared_ptr<HttpFetchService> install(shell::Builder& builder, bridge::Bridge& bridge,
                                          TestRouting routing) {
  auto service = std::make_shared<HttpFetchService>(net::Runtime::shared(), std::move(routing));
  builder.service(service);
  bridge.register_plugin(service->plugin());
  return service;
}

}  // namespace corvane::http_fetch
