// The "event" plugin: pages listen to, stop listening to and emit events by name.

#include "bridge/bridge.h"

namespace corvane::bridge {
namespace {

// A listener's target: absent or {"kind": "Any"} means any; otherwise a label, given as a
// string or as {"kind": ..., "label": ...}.
Result<std::string> target_of(const Invocation& inv) {
  auto it = inv.args.find("target");
  // The empty string is the value for "any" here, and "emit" passes the same value to
  // deliver_event.
  if (it == inv.args.end() || it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) {
    auto kind = it->find("kind");
    // The kind is tested before the label, so {"kind": "Any", "label": "main"} still means any.
    // Other kinds are not told apart; their label alone counts.
    if (kind != it->end() && *kind == "Any") return std::string();
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return label->get<std::string>();
  }
  return fail(inv.invalid_arg("target", "expected a label or {\"kind\", \"label\"}"));
}

// A name that is missing or malformed ends as an error here, so the command bodies below do not
// check it again.
Result<std::string> event_of(const Invocation& inv) {
  auto event = inv.arg<std::string>("event");
  if (!event) return event;
  if (!is_valid_event_name(*event)) {
    return fail(inv.invalid_arg("event", "Event name must be letters, digits, `-`, `/`, `:` or `_`"));
  }
  return event;
}

Json payload_of(const Invocation& inv) {
  // The key is tested first because [] on a const JSON object must not be used with a missing key.
  return inv.args.contains("payload") ? inv.args["payload"] : Json(nullptr);
}

// A command of the plugin: `body` runs with the bridge and the call's valid event name.
template <typename Body>
SyncCommandHandler event_command(std::weak_ptr<Bridge> weak, Body body) {
  return [weak = std::move(weak), body = std::move(body)](const Invocation& inv) -> Result<Reply> {
    // The handler holds the bridge weakly, so the plugin does not keep it alive. The locked
    // pointer keeps it alive for the length of this call.
    auto self = weak.lock();
    if (!self) return fail("the bridge is gone");
    auto event = event_of(inv);
    if (!event) return fail(event.error());
    return body(*self, inv, *event);
  };
}

}  // namespace

std::shared_ptr<Plugin> Bridge::event_plugin() {
  auto plugin = std::make_shared<Plugin>("event");
  // This needs a bridge that a shared_ptr already owns. Called from the constructor it would give
  // an empty pointer, and the commands would report that the bridge is gone.
  std::weak_ptr<Bridge> weak = weak_from_this();
  plugin->sync_command(
      "listen",
      event_command(weak, [](Bridge& self, const Invocation& inv, const std::string& event) -> Result<Reply> {
        auto target = target_of(inv);
        if (!target) return fail(target.error());
        auto handler = inv.arg<uint32_t>("handler");
        if (!handler) return fail(handler.error());
        // Taken after the arguments are checked. It covers both the id counter and the table, so
        // concurrent calls do not draw the same id.
        std::lock_guard lock(self.mutex_);
        const uint32_t id = self.next_listener_id_++;
        // Filed under the calling webview's label, which is where "unlisten" looks; [] creates the
        // list on first use.
        self.listeners_[inv.webview_label].push_back(Listener{event, *target, id, *handler});
        return Reply(Json(id));
      }));
  plugin->sync_command(
      "unlisten",
      event_command(weak, [](Bridge& self, const Invocation& inv, const std::string& event) -> Result<Reply> {
        auto id = inv.arg<uint32_t>("eventId");
        if (!id) return fail(id.error());
        std::lock_guard lock(self.mutex_);
        auto it = self.listeners_.find(inv.webview_label);
        if (it != self.listeners_.end()) {
          // Both the id and the event name must match, within the caller's own list. If nothing
          // matches, nothing is removed and the reply is still null.
          std::erase_if(it->second, [&](const Listener& l) { return l.id == *id && l.event == event; });
        }
        return Reply(Json(nullptr));
      }));
  plugin->sync_command(
      "emit",
      event_command(weak, [](Bridge& self, const Invocation& inv, const std::string& event) -> Result<Reply> {
        self.deliver_event(event, payload_of(inv), "");
        return Reply(Json(nullptr));
      }));
  plugin->sync_command(
      "emit_to",
      event_command(weak, [](Bridge& self, const Invocation& inv, const std::string& event) -> Result<Reply> {
        // target_of reads a missing target as any, which would turn this call into a plain "emit",
        // so the key must be present. An explicit null or "Any" is accepted.
        if (!inv.args.contains("target")) return fail(inv.missing_key("target"));
        auto target = target_of(inv);
        if (!target) return fail(target.error());
        self.deliver_event(event, payload_of(inv), *target);
        return Reply(Json(nullptr));
      }));
  return plugin;
}

}  // namespace corvane::bridge
