#include "services/http_fetch/commands.h"

#include <functional>
#include <mutex>
#include <utility>
#include <variant>

#include "services/http_fetch/fetch_response.h"

namespace corvane::http_fetch {
namespace {

using bridge::Invocation;
using bridge::ResourceId;

// One fetch_read_body answer carries everything already received, up to this much: a
// fast body then crosses the bridge in a few large answers instead of thousands of small
// ones, while a slow one still arrives as it comes.
constexpr size_t kReadLimit = 1 << 20;

// A request made by "fetch" and not yet sent. The cancellation signal outlives the send,
// so a cancel that arrives while the send waits for the head still reaches it.
class RequestResource final : public bridge::Resource {
 public:
  explicit RequestResource(PreparedFetch prepared) : pending_(std::move(prepared)) {}

  // The request, once: a second send of the same id finds nothing.
  std::optional<PreparedFetch> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, std::nullopt);
  }
  const net::CancelToken& cancel_token() const { return cancel_; }
  void close() override { cancel_.cancel(); }

 private:
  std::mutex mutex_;
  std::optional<PreparedFetch> pending_;
  net::CancelToken cancel_;
};

using ChunkCallback = std::function<void(Result<std::optional<std::string>>)>;

// A received response whose body the page has not read to the end. Nothing waits for the
// network on a thread: the head and each chunk are answered when they arrive.
class ResponseResource final : public bridge::Resource {
 public:
  explicit ResponseResource(net::Response response) : body_(std::move(response)) {}
  explicit ResponseResource(std::string data) : body_(std::move(data)) {}

  void on_head(std::function<void(Result<net::ResponseHead>)> done) {
    std::get<net::Response>(body_).on_head(std::move(done));
  }
  // Calls `done` with the next chunk, or nullopt at the end. A chunk joined from several
  // has room for the marker byte.
  void read(ChunkCallback done) {
    if (auto* response = std::get_if<net::Response>(&body_))
      return response->on_available(kReadLimit, 1, std::move(done));
    std::optional<std::string> data;
    {
      std::lock_guard lock(data_mutex_);
      auto& rest = std::get<std::string>(body_);
      if (!rest.empty()) data = std::exchange(rest, std::string());
    }
    done(std::move(data));
  }
  // Wakes a read that waits for the network.
  void close() override {
    if (auto* response = std::get_if<net::Response>(&body_)) response->cancel();
  }

 private:
  std::mutex data_mutex_;
  std::variant<net::Response, std::string> body_;
};

Result<ResourceId> rid_arg(const Invocation& inv) { return inv.arg<ResourceId>("rid"); }

void fetch(const FetchEnvironment& env, const Invocation& inv) {
  auto raw = inv.args.find("clientConfig");
  if (raw == inv.args.end()) return inv.responder->reject(inv.missing_key("clientConfig"));
  auto config = decode_fetch_config(*raw);
  if (!config) return inv.responder->reject(inv.invalid_arg("clientConfig", config.error().message));

  FetchContext context;
  context.scope = inv.scope();
  if (!inv.origin.url.empty()) context.page_url = inv.origin.url;
  context.scope_redirects = env.scope_redirects;
  context.cookies = env.cookies;
  context.default_proxy = env.default_proxy;
  context.system_proxy = env.system_proxy;
  context.ca_file = env.ca_file;
  auto prepared = prepare_fetch(std::move(*config), context);
  if (!prepared) return inv.responder->reject(prepared.error().message);
  inv.responder->resolve(inv.resources->add(std::make_shared<RequestResource>(std::move(*prepared))));
}

net::ResponseHead data_head(const DataUrl& data) {
  net::ResponseHead head;
  head.status = 200;
  head.status_text = std::string(net::reason_phrase(200));
  head.url = data.url;
  head.headers.emplace_back("content-type", data.media_type);
  return head;
}

// The answer to fetch_send once the head has arrived (or the send failed).
void answer_send(const Invocation& inv, ResourceId request_rid, Result<net::ResponseHead> head,
                 std::shared_ptr<ResponseResource> response) {
  // Sent or not, the request resource has served its purpose once the send ends.
  (void)inv.resources->take<RequestResource>(request_rid);
  if (!head) return inv.responder->respond(fail(head.error()));
  ResourceId response_rid = inv.resources->add(std::move(response));
  auto json = fetch_response_json(*head, response_rid);
  if (!json) {
    (void)inv.resources->close(response_rid);
    return inv.responder->respond(fail(json.error()));
  }
  inv.responder->respond(bridge::Reply(std::move(*json)));
}

void fetch_send(const FetchEnvironment& env, const Invocation& inv) {
  auto rid = rid_arg(inv);
  if (!rid) return inv.responder->reject(rid.error().message);
  auto resource = inv.resources->get<RequestResource>(*rid);
  if (!resource) return inv.responder->reject(resource.error().message);
  auto prepared = (*resource)->take();
  if (!prepared) return inv.responder->reject(bridge::invalid_resource_message(*rid));
  const net::CancelToken& cancel = (*resource)->cancel_token();
  if (cancel.is_cancelled()) return answer_send(inv, *rid, fail(std::string(net::kRequestCanceled)), nullptr);

  if (auto* data = std::get_if<DataUrl>(&*prepared)) {
    net::ResponseHead head = data_head(*data);
    return answer_send(inv, *rid, std::move(head), std::make_shared<ResponseResource>(std::move(data->body)));
  }
  auto& request = std::get<net::HttpRequest>(*prepared);
  request.cancel = cancel;
  auto response = std::make_shared<ResponseResource>(env.runtime->http().send(std::move(request)));
  response->on_head([inv, rid = *rid, response](Result<net::ResponseHead> head) {
    answer_send(inv, rid, std::move(head), response);
  });
}

void fetch_read_body(const Invocation& inv) {
  auto rid = rid_arg(inv);
  if (!rid) return inv.responder->reject(rid.error().message);
  auto resource = inv.resources->get<ResponseResource>(*rid);
  if (!resource) return inv.responder->reject(resource.error().message);
  (*resource)->read([inv, rid = *rid](Result<std::optional<std::string>> chunk) {
    if (!chunk) return inv.responder->reject(chunk.error().message);
    if (*chunk) {
      (*chunk)->push_back('\0');
      return inv.responder->resolve_bytes(std::move(**chunk));
    }
    (void)inv.resources->take<ResponseResource>(rid);
    inv.responder->resolve_bytes(std::string(1, '\1'));
  });
}

Result<bridge::Reply> fetch_cancel(const Invocation& inv) {
  auto rid = rid_arg(inv);
  if (!rid) return fail(rid.error());
  auto resource = inv.resources->get<RequestResource>(*rid);
  if (!resource) return fail(resource.error());
  (*resource)->cancel_token().cancel();
  return bridge::Reply(nullptr);
}

Result<bridge::Reply> fetch_cancel_body(const Invocation& inv) {
  auto rid = rid_arg(inv);
  if (!rid) return fail(rid.error());
  auto resource = inv.resources->take<ResponseResource>(*rid);
  if (!resource) return fail(resource.error());
  (*resource)->close();
  return bridge::Reply(nullptr);
}

// Runs a command's work on a task of the runtime. Work that waits for the network leaves
// the task at once and answers from the HTTP client's callback, so that hung requests
// never hold the runtime's threads.
bridge::CommandHandler on_runtime(std::shared_ptr<const FetchEnvironment> env,
                                  void (*work)(const FetchEnvironment&, const Invocation&)) {
  return [env = std::move(env), work](Invocation inv) {
    env->runtime->spawn([env, work, inv = std::move(inv)] { work(*env, inv); });
  };
}

}  // namespace

std::shared_ptr<bridge::Plugin> make_fetch_plugin(std::shared_ptr<const FetchEnvironment> environment) {
  auto plugin = std::make_shared<bridge::Plugin>(kPluginName);
  plugin->command("fetch", on_runtime(environment, fetch));
  plugin->sync_command("fetch_cancel", fetch_cancel);
  plugin->command("fetch_send", on_runtime(environment, fetch_send));
  // A read never waits: it takes what the client has buffered, or leaves a callback for the
  // client's thread. It runs on the calling thread, so a buffered chunk is answered at once,
  // without a trip through the runtime's task threads and back.
  plugin->command("fetch_read_body", [](Invocation inv) { fetch_read_body(inv); });
  plugin->sync_command("fetch_cancel_body", fetch_cancel_body);
  return plugin;
}

}  // namespace corvane::http_fetch
