// The page channels on WebKitGTK, which does not say which frame posted a script message.
// The channels are registered in a script world of the shell's own, which page scripts
// cannot reach; a relay there, in the top-level frame only, hands on what the page posts
// together with the frame's URL as its own world reads it. The page world gets
// window.webkit.messageHandlers.<name>.postMessage(text), which passes the text to the
// relay as a DOM event: the text is all a page can choose.

#include <nlohmann/json.hpp>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

constexpr const char* kChannelWorld = "corvane-page-channels";
constexpr const char* kChannelEvent = "corvane-page-channel";

// In the page's world without `world`.
void add_top_frame_script(WebKitUserContentManager* store, const std::string& source, const char* world) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source.c_str(), frames, start, world, nullptr, nullptr)
          : webkit_user_script_new(source.c_str(), frames, start, nullptr, nullptr);
  webkit_user_content_manager_add_script(store, script);
  webkit_user_script_unref(script);
}

// The page world's window.webkit.messageHandlers: each channel's postMessage(text) hands
// the channel's name and the text to the relay as a DOM event.
constexpr std::string_view kPageWorldScript = R"JS(
  if (window.webkit) return;
  var handlers = {};
  names.forEach(function (name) {
    handlers[name] = Object.freeze({postMessage: function (text) {
      window.dispatchEvent(new CustomEvent(event, {detail: JSON.stringify([name, String(text)])}));
    }});
  });
  Object.defineProperty(window, "webkit", {value: Object.freeze({messageHandlers: Object.freeze(handlers)})});
)JS";

// The relay, in the shell's world: what the page passed, and the frame's URL as this world
// reads it, to the channel's handler.
constexpr std::string_view kRelayScript = R"JS(
  var handlers = window.webkit.messageHandlers;
  window.addEventListener(event, function (e) {
    var message;
    try { message = JSON.parse(e.detail); } catch (error) { return; }
    if (!Array.isArray(message) || names.indexOf(message[0]) < 0) return;
    handlers[message[0]].postMessage({channel: message[0], text: String(message[1]), url: location.href});
  });
)JS";

// `body` in a function of its own, with the channels' `names` and the `event` name.
std::string channel_script(std::string_view body, const std::vector<std::string>& names) {
  return "(function () {\n  var names = " + nlohmann::json(names).dump() +
         ";\n  var event = " + nlohmann::json(kChannelEvent).dump() + ";" + std::string(body) + "})();\n";
}

std::string string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  gchar* text = jsc_value_to_string(value.get());
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

}  // namespace

void GtkShellWebview::open_page_channels(WebKitUserContentManager* store) {
  if (page_channels_.empty()) return;
  std::vector<std::string> names;
  for (const auto& [name, handler] : page_channels_) {
    names.push_back(name);
    g_signal_connect(store, ("script-message-received::" + name).c_str(), G_CALLBACK(on_channel_message),
                     this);
    webkit_user_content_manager_register_script_message_handler_in_world(store, name.c_str(), kChannelWorld);
  }
  add_top_frame_script(store, channel_script(kPageWorldScript, names), nullptr);
  add_top_frame_script(store, channel_script(kRelayScript, names), kChannelWorld);
}

void GtkShellWebview::on_channel_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                         gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  const auto channel = self->page_channels_.find(string_property(value, "channel"));
  if (channel == self->page_channels_.end() || !channel->second) return;
  // Only the relay posts in its world, and only in the top-level frame.
  channel->second(*self, PageMessage{string_property(value, "text"), true, string_property(value, "url")});
}

}  // namespace corvane::shell::gtk
