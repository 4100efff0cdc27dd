#pragma once
// The system's proxy settings: which proxy, if any, a request for a URL goes through. The
// answer follows the desktop's settings and the proxy environment variables on Linux
// (GIO's proxy resolver) and the network settings, proxy auto-configuration included, on
// macOS (CFNetwork). Callers never know which.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http.h"

namespace corvane::net {

class SystemProxy {
 public:
  virtual ~SystemProxy() = default;
  // nullopt: connect directly. May take a while when an auto-configuration script has to
  // be fetched or run, so the HTTP client never asks from its transfer thread.
  virtual std::optional<Proxy> proxy_for(const std::string& url) = 0;
};

// Says on standard error, once, that the system's proxy answer came too late and a
// request went direct. The requests of one job (an update pass) share one, so that a
// hung lookup is told once per job rather than once per request.
class SlowProxyNotice {
 public:
  // Writes the line, naming the request's URL, unless this notice has already told.
  void tell(const std::string& url, std::chrono::milliseconds waited);
  // The next request that goes direct for lack of an answer is told again.
  void rearm() { told_ = false; }

 private:
  std::atomic<bool> told_{false};
};

// The platform's settings; one object for the process.
std::shared_ptr<SystemProxy> system_proxy();

// The first proxy of a system's answer that the client can use, in order: "direct://"
// (or an empty list) means no proxy, http, https and socks URLs are used as they stand
// (with their user name and password, if any), entries of other kinds are passed over.
std::optional<Proxy> first_usable_proxy(const std::vector<std::string>& answers);

}  // namespace corvane::net
