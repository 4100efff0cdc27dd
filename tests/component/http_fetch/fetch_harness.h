#pragma once
// Calls the fetch service's commands the way the bridge does: an Invocation per call
// with the caller's origin, the admitting rows and their scopes, the webview's resource
// table and a responder whose answer the test waits for.

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bridge/plugin.h"
#include "services/http_fetch/commands.h"

namespace corvane::http_fetch::testing {

using bridge::Json;

class FetchHarness {
 public:
  // One permission row per scope, each allowing the given patterns.
  FetchHarness(std::shared_ptr<bridge::Plugin> plugin, std::vector<bridge::UrlScope> scopes);

  // The raw answer of "plugin:http|<command>".
  Result<bridge::Reply> call(const std::string& command, Json args);
  // The same call without waiting for its answer.
  std::future<Result<bridge::Reply>> start(const std::string& command, Json args);

  // fetch with {"method", "url", "headers"} plus `extra` members; the request id.
  Result<uint32_t> fetch(const std::string& method, const std::string& url, Json headers = Json::array(),
                         Json extra = Json::object());
  Result<Json> send(uint32_t rid);
  // One fetch_read_body answer: its bytes.
  Result<std::string> read(uint32_t rid);
  // Reads until the end marker; fails when a chunk is not framed with a trailing 0.
  Result<std::string> read_body(uint32_t rid);
  // fetch, send and read_body.
  struct Completed {
    Json response;
    std::string body;
  };
  Result<Completed> get(const std::string& url, Json headers = Json::array(), Json extra = Json::object(),
                        const std::string& method = "GET");

  std::string page_url = "corvane://localhost/index.html";
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();

 private:
  std::shared_ptr<bridge::Plugin> plugin_;
  std::shared_ptr<bridge::PermissionTable> table_;
  std::vector<bridge::CommandGrant> grants_;
};

// A scope allowing the patterns, denying none.
bridge::UrlScope allow(std::vector<std::string> patterns, std::vector<std::string> deny = {});

// A headers array: [[name, value], ...].
Json pairs(const std::vector<std::pair<std::string, std::string>>& headers);

// The value of the first header `name` in a FetchResponse, "" when absent.
std::string header(const Json& response, const std::string& name);

}  // namespace corvane::http_fetch::testing
