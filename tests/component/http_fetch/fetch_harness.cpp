/*
 * Plays the part of a page calling the http plugin: it builds an invocation from the "main"
 * window, passes it to the command's handler and waits for the reply. fetch, send and read wrap
 * one command each, read_body repeats read up to the end marker, and get chains them into a
 * complete request. The grants and the scope table are set once by the constructor and go with
 * every call.
 */
#include "fetch_harness.h"

#include <chrono>
#include <future>

namespace corvane::http_fetch::testing {

FetchHarness::FetchHarness(std::shared_ptr<bridge::Plugin> plugin, std::vector<bridge::UrlScope> scopes)
    : plugin_(std::move(plugin)), table_(std::make_shared<bridge::PermissionTable>()) {
  // Each scope gets its own id, from 1 up, and one grant that refers to it. The grant's window
  // must match the label set in start.
  bridge::ScopeId id = 1;
  for (auto& scope : scopes) {
    table_->scopes[id] = std::move(scope);
    bridge::CommandGrant grant;
    grant.windows = {"main"};
    grant.scope = id++;
    grants_.push_back(grant);
  }
}

Result<bridge::Reply> FetchHarness::call(const std::string& command, Json args) {
  auto future = start(command, std::move(args));
  // Keeps a lost reply from hanging the test run.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return fail("no answer");
  return future.get();
}

std::future<Result<bridge::Reply>> FetchHarness::start(const std::string& command, Json args) {
  // A promise cannot be copied, so the callback shares it. Sharing also keeps it alive for a reply
  // that arrives after call has stopped waiting.
  auto answer = std::make_shared<std::promise<Result<bridge::Reply>>>();
  auto future = answer->get_future();
  bridge::Invocation inv;
  inv.command = "plugin:http|" + command;
  inv.service = "http";
  inv.name = command;
  inv.window_label = "main";
  inv.webview_label = "main";
  inv.origin = bridge::Origin::local(page_url);
  inv.grants = grants_;
  inv.table = table_;
  inv.args = std::move(args);
  inv.resources = resources;
  inv.responder = std::make_shared<bridge::Responder>(
      [answer](Result<bridge::Reply> reply) { answer->set_value(std::move(reply)); });
  const bridge::CommandHandler* handler = plugin_->find(command);
  if (!handler) {
    // No handler will run to fulfil the promise, so it is done here; otherwise call would wait out
    // its full limit.
    answer->set_value(fail("no command " + command));
    return future;
  }
  (*handler)(std::move(inv));
  return future;
}

Result<uint32_t> FetchHarness::fetch(const std::string& method, const std::string& url, Json headers,
                                     Json extra) {
  Json config = {{"method", method}, {"url", url}, {"headers", std::move(headers)}};
  // Extra keys are applied last and replace the standard ones on a clash.
  for (auto& [key, value] : extra.items()) config[key] = value;
  auto reply = call("fetch", {{"clientConfig", std::move(config)}});
  if (!reply) return fail(reply.error());
  return std::get<Json>(*reply).get<uint32_t>();
}

Result<Json> FetchHarness::send(uint32_t rid) {
  auto reply = call("fetch_send", {{"rid", rid}});
  if (!reply) return fail(reply.error());
  return std::get<Json>(*reply);
}

Result<std::string> FetchHarness::read(uint32_t rid) {
  auto reply = call("fetch_read_body", {{"rid", rid}});
  if (!reply) return fail(reply.error());
  return std::get<bridge::RawBytes>(std::move(*reply)).bytes;
}

Result<std::string> FetchHarness::read_body(uint32_t rid) {
  std::string body;
  while (true) {
    auto chunk = read(rid);
    if (!chunk) return fail(chunk.error());
    // The end marker is a single byte 1, while a data chunk ends in a 0 byte. Data consisting of
    // just one byte 1 arrives as 1, 0 and is not mistaken for the end.
    if (*chunk == "\x01") return body;
    if (chunk->empty() || chunk->back() != '\0') return fail("a chunk without its 0 marker");
    body.append(*chunk, 0, chunk->size() - 1);
  }
}

Result<FetchHarness::Completed> FetchHarness::get(const std::string& url, Json headers, Json extra,
                                                  const std::string& method) {
  auto rid = fetch(method, url, std::move(headers), std::move(extra));
  if (!rid) return fail(rid.error());
  auto response = send(*rid);
  if (!response) return fail(response.error());
  auto body = read_body((*response)["rid"].get<uint32_t>());
  if (!body) return fail(body.error());
  return Completed{std::move(*response), std::move(*body)};
}

bridge::UrlScope allow(std::vector<std::string> patterns, std::vector<std::string> deny) {
  bridge::UrlScope scope;
  for (auto& p : patterns) scope.allow.push_back(Json{{"url", p}});
  for (auto& p : deny) scope.deny.push_back(Json{{"url", p}});
  return scope;
}

Json pairs(const std::vector<std::pair<std::string, std::string>>& headers) {
  Json list = Json::array();
  for (const auto& [name, value] : headers) list.push_back(Json::array({name, value}));
  return list;
}

// Returns the first match, comparing names exactly, so callers pass them in lower case. An absent
// header and an empty one both give "".
std::string header(const Json& response, const std::string& name) {
  for (const auto& pair : response["headers"])
    if (pair[0] == name) return pair[1].get<std::string>();
  return "";
}

}  // namespace corvane::http_fetch::testing
