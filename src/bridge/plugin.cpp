/*
 * Carries a command call from registration to answer. A Plugin maps names to handlers; a handler
 * receives an Invocation, decodes its arguments, and answers through the shared Responder, which
 * delivers at most once. Longer exchanges use a Channel, whose copies share one message counter,
 * or a ResourceTable, which keeps native objects under numeric ids.
 */
#include "bridge/plugin.h"

#include <charconv>

namespace corvane::bridge {

Responder::~Responder() {
  // Runs when the last owner lets go, so a handler that answers later must keep a copy of the
  // responder pointer.
  if (!answered_.exchange(true) && deliver_) deliver_(fail("the command ended without an answer"));
}

void Responder::respond(Result<Reply> reply) {
  // The atomic exchange lets exactly one of several racing threads pass.
  if (answered_.exchange(true)) return;
  // Moving the callback into a local releases what it captured when this call ends, not when the
  // Responder is destroyed.
  auto deliver = std::move(deliver_);
  deliver_ = nullptr;
  if (deliver) deliver(std::move(reply));
}

std::string invalid_resource_message(ResourceId rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // The counter is not reset by close or clear, so an old id does not name a newer resource unless
  // the 32-bit counter wraps.
  ResourceId rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

Status ResourceTable::close(ResourceId rid) {
  std::shared_ptr<Resource> resource;
  {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid);
    if (it == resources_.end()) return fail(invalid_resource_message(rid));
    resource = std::move(it->second);
    resources_.erase(it);
  }
  // Called after the lock is released, because the mutex is not recursive and a resource that uses
  // this table while closing would deadlock.
  resource->close();
  return {};
}

void ResourceTable::clear() {
  std::map<ResourceId, std::shared_ptr<Resource>> all;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the table in one step; a resource added while the old ones close stays in
    // the new map.
    all.swap(resources_);
  }
  for (auto& [rid, resource] : all) resource->close();
}

size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

// Shared by copies of a Channel. Each channel_arg call makes a fresh state that counts from 0, so
// copy the Channel instead of decoding the argument again.
struct Channel::State {
  std::mutex mutex;
  uint32_t next_index = 0;
  bool closed = false;
};

Channel::Channel(std::shared_ptr<Sink> sink, std::string webview, uint32_t id)
    : sink_(std::move(sink)), webview_(std::move(webview)), id_(id), state_(std::make_shared<State>()) {}

void Channel::send(Json message) {
  // The index is taken and the message handed on under one lock so that indices reach
  // the sink in order.
  std::lock_guard lock(state_->mutex);
  if (state_->closed || !sink_) return;
  sink_->channel_message(webview_, id_, state_->next_index++, Reply(std::move(message)));
}

void Channel::send_bytes(std::string bytes) {
  std::lock_guard lock(state_->mutex);
  if (state_->closed || !sink_) return;
  sink_->channel_message(webview_, id_, state_->next_index++, Reply(RawBytes{std::move(bytes)}));
}

void Channel::close() {
  std::lock_guard lock(state_->mutex);
  if (state_->closed || !sink_) return;
  state_->closed = true;
  // The end marker uses the next index: after messages 0 and 1 it carries 2, which places it
  // behind them.
  sink_->channel_end(webview_, id_, state_->next_index++);
}

UrlScope Invocation::scope() const {
  if (!table) return {};
  return gather_scope(*table, grants, service);
}

std::string Invocation::missing_key(const std::string& key) const {
  return "command " + name + " missing required key " + key;
}

std::string Invocation::invalid_arg(const std::string& key, const std::string& why) const {
  return "invalid args `" + key + "` for command `" + name + "`: " + why;
}

std::string Invocation::decoder_message(const nlohmann::json::exception& e) {
  // The library prefixes its messages with "[json.exception.<kind>.<n>] "; the page gets
  // only the sentence.
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

Result<Channel> Invocation::channel_arg(const std::string& key) const {
  auto it = args.find(key);
  if (it == args.end()) return fail(missing_key(key));
  auto invalid = [&] {
    const std::string shown = it->is_string() ? it->get<std::string>() : it->dump();
    return fail("invalid channel value `" + shown + "`, expected a string in the `__CHANNEL__:ID` format");
  };
  // The type check must come first, since get_ref throws on a value that is not a string.
  if (!it->is_string()) return invalid();
  const std::string& text = it->get_ref<const std::string&>();
  if (text.rfind(kChannelPrefix, 0) != 0) return invalid();
  uint32_t id = 0;
  const char* first = text.data() + kChannelPrefix.size();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, id);
  // The whole rest must be a number that fits 32 bits: "__CHANNEL__:7" gives 7, while
  // "__CHANNEL__:7a", an empty id and 4294967296 are refused.
  if (ec != std::errc() || ptr != last || first == last) return invalid();
  return Channel(channels, webview_label, id);
}

Plugin& Plugin::command(std::string name, CommandHandler handler) {
  // Registering a name again replaces its earlier handler.
  commands_[std::move(name)] = std::move(handler);
  return *this;
}

Plugin& Plugin::sync_command(std::string name, SyncCommandHandler handler) {
  return command(std::move(name), [handler = std::move(handler)](Invocation inv) {
    auto reply = handler(inv);
    inv.responder->respond(std::move(reply));
  });
}

// The pointer refers to the map's own entry and stays valid while the plugin lives, as entries are
// never erased; an unknown name gives null.
const CommandHandler* Plugin::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> Plugin::command_names() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : commands_) names.push_back(name);
  return names;
}

}  // namespace corvane::bridge
