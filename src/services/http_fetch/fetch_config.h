#pragma once
// The one argument of "plugin:http|fetch": what the page asks to be sent.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "net/http.h"

namespace corvane::http_fetch {

struct DangerousSettings {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

struct FetchConfig {
  std::string method;
  std::string url;  // absolute, serialized
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> data;  // the body's bytes
  std::optional<uint64_t> connect_timeout_ms;
  std::optional<uint64_t> max_redirections;
  std::optional<net::ProxySettings> proxy;
  std::optional<DangerousSettings> danger;
};

// Decodes the page's camelCase object. The error is the decoder's message, which the
// command puts after "invalid args `clientConfig` for command `fetch`: ".
Result<FetchConfig> decode_fetch_config(const nlohmann::ordered_json& value);

}  // namespace corvane::http_fetch
