#pragma once
// What a service sees of the command bridge: it registers a Plugin with named commands;
// each call reaches its handler as an Invocation that carries the caller (window,
// webview, origin), the permission rows that admitted the call, the arguments, and a
// Responder through which the command answers, at once or later from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "bridge/permissions.h"

namespace corvane::shell {
class App;
}

namespace corvane::bridge {

class Bridge;

// A command's success value: JSON, or raw bytes that the page receives as an ArrayBuffer.
// The bytes are held in a string so that they become the transport's answer without a copy.
struct RawBytes {
  std::string bytes;
};
using Reply = std::variant<Json, RawBytes>;

// Answers one call. The first answer counts; later ones are ignored. A Responder dropped
// without an answer rejects the call, so no page waits for ever on a lost command.
class Responder {
 public:
  using Deliver = std::function<void(Result<Reply>)>;
  explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void respond(Result<Reply> reply);
  void resolve(Json value = nullptr) { respond(Reply(std::move(value))); }
  void resolve_bytes(std::string bytes) { respond(Reply(RawBytes{std::move(bytes)})); }
  void reject(std::string message) { respond(fail(std::move(message))); }

 private:
  Deliver deliver_;
  std::atomic<bool> answered_{false};
};

// A native object handed to a page, named by a number in its webview's table.
class Resource {
 public:
  virtual ~Resource() = default;
  // Called when the page closes the resource or its table is cleared.
  virtual void close() {}
};

using ResourceId = uint32_t;

// "The resource id <rid> is invalid."
std::string invalid_resource_message(ResourceId rid);

// One webview's resources. Thread-safe.
class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  // The resource, when `rid` names one of type T.
  template <typename T>
  Result<std::shared_ptr<T>> get(ResourceId rid) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid);
    std::shared_ptr<T> typed = it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed) return fail(invalid_resource_message(rid));
    return typed;
  }
  // Removes it from the table without closing it.
  template <typename T>
  Result<std::shared_ptr<T>> take(ResourceId rid) {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid);
    std::shared_ptr<T> typed = it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed) return fail(invalid_resource_message(rid));
    resources_.erase(it);
    return typed;
  }
  // Removes and closes it.
  Status close(ResourceId rid);
  // Removes and closes every resource.
  void clear();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_ = 1;
};

// A page-side channel passed as an argument ("__CHANNEL__:<id>"). Messages arrive on the
// page as {message, index} in order; close() sends {end: true, index}. Callable from any
// thread; sending after close does nothing.
class Channel {
 public:
  struct Sink;
  Channel(std::shared_ptr<Sink> sink, std::string webview, uint32_t id);

  uint32_t id() const { return id_; }
  void send(Json message);
  void send_bytes(std::string bytes);
  void close();

 private:
  struct State;
  std::shared_ptr<Sink> sink_;
  std::string webview_;
  uint32_t id_;
  std::shared_ptr<State> state_;
};

// Where channel messages go: the bridge delivers them to the page.
struct Channel::Sink {
  virtual ~Sink() = default;
  virtual void channel_message(const std::string& webview, uint32_t channel, uint32_t index,
                               Reply message) = 0;
  virtual void channel_end(const std::string& webview, uint32_t channel, uint32_t index) = 0;
};

// The prefix a channel argument carries.
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// One call of a command.
struct Invocation {
  shell::App* app = nullptr;
  std::string command;  // the full name: "plugin:http|fetch" or a bare own command
  std::string service;  // "http"; empty for own commands
  std::string name;     // "fetch"
  std::string window_label;
  std::string webview_label;
  Origin origin;
  // The permission rows that admitted the call (empty for own and internal commands).
  std::vector<CommandGrant> grants;
  std::shared_ptr<const PermissionTable> table;
  Json args = Json::object();
  // The request's other headers: those the page passed in the call's options, and the
  // engine's own.
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<Responder> responder;
  std::shared_ptr<ResourceTable> resources;
  std::shared_ptr<Channel::Sink> channels;

  // The scopes of the admitting rows joined with the service's global scope.
  UrlScope scope() const;

  // A required argument; "command <name> missing required key <key>" when absent,
  // "invalid args `<key>` for command `<name>`: <why>" when it does not decode.
  template <typename T>
  Result<T> arg(const std::string& key) const {
    auto it = args.find(key);
    if (it == args.end()) return fail(missing_key(key));
    return decode<T>(key, *it);
  }
  // An optional argument: absent or null gives nullopt.
  template <typename T>
  Result<std::optional<T>> optional_arg(const std::string& key) const {
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::optional<T>{};
    auto value = decode<T>(key, *it);
    if (!value) return fail(value.error());
    return std::optional<T>(std::move(*value));
  }
  // A channel argument.
  Result<Channel> channel_arg(const std::string& key) const;

  std::string missing_key(const std::string& key) const;
  std::string invalid_arg(const std::string& key, const std::string& why) const;

 private:
  template <typename T>
  Result<T> decode(const std::string& key, const Json& value) const {
    try {
      return value.get<T>();
    } catch (const nlohmann::json::exception& e) {
      return fail(invalid_arg(key, decoder_message(e)));
    }
  }
  static std::string decoder_message(const nlohmann::json::exception& e);
};

using CommandHandler = std::function<void(Invocation)>;
using SyncCommandHandler = std::function<Result<Reply>(const Invocation&)>;

// A named group of commands ("http", "opener", ...).
class Plugin {
 public:
  explicit Plugin(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // The handler answers through the invocation's responder, now or later.
  Plugin& command(std::string name, CommandHandler handler);
  // The handler's return value is the answer.
  Plugin& sync_command(std::string name, SyncCommandHandler handler);

  const CommandHandler* find(const std::string& name) const;
  std::vector<std::string> command_names() const;

 private:
  std::string name_;
  std::map<std::string, CommandHandler> commands_;
};

}  // namespace corvane::bridge
