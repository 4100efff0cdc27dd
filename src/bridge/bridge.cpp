/*
 * Answers calls that pages send as requests on the transport scheme, and pushes events and channel
 * messages back as scripts. A request passes through screen, handle and dispatch, which checks
 * permissions and then runs a plugin handler or the shell's own command; the answer returns
 * through the call's responder. Plugins, listeners, resource tables, parked messages and the
 * update provider share one mutex, which is released before handlers, responders or scripts run.
 * Scripts are evaluated on the main thread, which attach records. The setup order is create,
 * install, then the service's setup, and until that has run no call is accepted and no script is
 * sent.
 */
#include "bridge/bridge.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/log.h"
#include "bridge/core_plugins.h"
#include "bridge/invoke_key.h"
#include "bridge/page_script.h"
#include "url/url.h"

namespace corvane::bridge {
namespace {

constexpr std::string_view kServiceName = "bridge";

// Compares names without regard to case and returns the first match, or null when there is none.
// The pointer leads into the request, so it must not outlive it.
const std::string* header(const shell::SchemeRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (ascii::iequals(key, name)) return &value;
  }
  return nullptr;
}

// Pages of any origin may call the transport scheme; the invoke key and the permission
// table decide what a call may do. The answer to a preflight lists what calls may carry;
// an answer to a call needs only the origin.
std::vector<std::pair<std::string, std::string>> cors_headers() {
  return {{"Access-Control-Allow-Origin", "*"}};
}

std::vector<std::pair<std::string, std::string>> preflight_headers() {
  // The wildcard for headers covers the call's own header names as well as extra ones a page adds.
  // The last value is in seconds: 86400 is 24 hours for which a browser may reuse this answer.
  return {{"Access-Control-Allow-Origin", "*"},
          {"Access-Control-Allow-Methods", "GET, OPTIONS"},
          {"Access-Control-Allow-Headers", "*"},
          {"Access-Control-Max-Age", "86400"}};
}

// The base of refusals and error answers. It carries the origin header even without a body,
// because a cross-origin fetch without that header fails on the page instead of showing it the
// status.
shell::SchemeResponse empty_response(int status) {
  shell::SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain";
  response.headers = cors_headers();
  return response;
}

// The JSON text of a reply value; an error that cannot be written (text that is not
// UTF-8) becomes the fixed message.
std::string error_json(const Error& error) {
  try {
    return Json(error.message).dump();
  } catch (const nlohmann::json::exception&) {
    // This text is plain ASCII, so writing it cannot fail the way the message above did.
    return Json("unable to serialize response error string to json").dump();
  }
}

// A rejection the page reads as the call's error.
shell::SchemeResponse error_response(const Error& error) {
  auto response = empty_response(400);
  response.content_type = "application/json";
  response.body = error_json(error);
  return response;
}

// Builds the call that hands a value to a page callback: callback 7 with the text
// {"end":true,"index":3} gives window.__CORVANE_BRIDGE__?._run(7,{"end":true,"index":3}). The "?."
// turns the script into a no-op on a page that lacks the global. json_text is inserted as it
// stands, so it must already be serialized JSON.
std::string run_script(uint32_t callback, const std::string& json_text) {
  std::string script = "window.";
  script += kGlobalName;
  script += "?._run(";
  script += std::to_string(callback);
  script += ',';
  script += json_text;
  script += ')';
  return script;
}

// The bridge's service: keeps the bridge as managed state, forwards window events to
// subscribed pages and forgets a webview's listeners and resources when it goes.
class BridgeService final : public shell::Service {
 public:
  explicit BridgeService(std::shared_ptr<Bridge> bridge) : bridge_(std::move(bridge)) {}
  std::string name() const override { return std::string(kServiceName); }
  // Must run on the main thread, because attach takes the calling thread to be the main one.
  Status setup(shell::App& app) override {
    app.manage(bridge_);
    bridge_->attach(app);
    return {};
  }
  void window_created(shell::App&, shell::Window& window) override {
    // The window's handler holds a weak reference, so a window does not keep the bridge alive, and
    // an event that arrives after the bridge is gone is ignored.
    std::weak_ptr<Bridge> weak = bridge_;
    window.on_event([weak](shell::Window& w, const shell::WindowEvent& event) {
      if (auto bridge = weak.lock()) bridge->window_event(w, event);
    });
  }

 private:
  std::shared_ptr<Bridge> bridge_;
};

}  // namespace

std::optional<std::string> webview_origin(const Result<std::string>& url) {
  if (!url) return std::nullopt;
  auto parsed = url::Url::parse(*url);
  if (!parsed || !parsed->has_host() || parsed->host().empty()) return std::nullopt;
  return std::string(parsed->scheme()) + "://" + parsed->host();
}

bool origin_is_page(std::string_view origin, const Result<std::string>& page_url,
                    const std::optional<std::string>& opener_url) {
  if (!page_url) return false;
  // A page with a host is settled here, by exact comparison; the opener matters only for pages
  // without one.
  if (const std::optional<std::string> page_origin = webview_origin(page_url)) return origin == *page_origin;
  auto parsed = url::Url::parse(*page_url);
  // A page without a host whose scheme still yields an origin other than "null" is refused,
  // whatever the frame sent.
  if (!parsed || parsed->origin() != "null") return false;
  if (origin == "null") return true;
  const std::optional<std::string> opener_origin = opener_url ? webview_origin(*opener_url) : std::nullopt;
  return parsed->scheme() == "about" && opener_origin && origin == *opener_origin;
}

Origin determine_origin(const Result<std::string>& url, const std::set<std::string>& local_schemes) {
  if (!url) return Origin::remote("");
  auto parsed = url::Url::parse(*url);
  // Only the scheme decides: any URL on a registered scheme is local whatever its host. Text that
  // does not parse stays remote, but keeps its wording for the permission check.
  if (parsed && local_schemes.count(std::string(parsed->scheme()))) return Origin::local(*url);
  return Origin::remote(*url);
}

bool is_valid_event_name(std::string_view name) {
  // The check for an empty name is needed because all_of is true for an empty range.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// Fails before any bridge exists if the permission table cannot be resolved or no invoke key can
// be made. The result is held by a shared_ptr from the start, which install, handle and the script
// methods need for their weak_from_this and shared_from_this calls.
Result<std::shared_ptr<Bridge>> Bridge::create(const AppConfig& config) {
  auto table = resolve_permission_table(config.capabilities);
  if (!table) return fail(table.error());
  auto key = generate_invoke_key();
  if (!key) return fail(key.error());
  std::shared_ptr<Bridge> bridge(
      new Bridge(std::make_shared<const PermissionTable>(std::move(*table)), std::move(*key)));
  // Registered first, so a core plugin of the same name would replace it.
  bridge->register_plugin(bridge->event_plugin());
  for (auto& plugin : core_plugins(config)) bridge->register_plugin(std::move(plugin));
  return bridge;
}

Bridge::Bridge(std::shared_ptr<const PermissionTable> table, std::string key)
    : table_(std::move(table)), key_(std::move(key)) {}

Bridge::~Bridge() = default;

void Bridge::register_plugin(std::shared_ptr<Plugin> plugin) {
  std::lock_guard lock(mutex_);
  // A plugin registered under a name already in use replaces the earlier one. Calls already
  // running in the old one are unaffected, since dispatch holds its own reference.
  plugins_[plugin->name()] = std::move(plugin);
}

bool Bridge::has_plugin(const std::string& name) const { return find_plugin(name) != nullptr; }

// Returns a shared reference, so the plugin stays alive after the lock is released. It takes the
// mutex itself, so callers must not hold it.
std::shared_ptr<Plugin> Bridge::find_plugin(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : it->second;
}

void Bridge::install(shell::Builder& builder) {
  // A copy of the names as they are now: a scheme added to the builder later is treated as remote.
  // handle reads this set without the mutex, so it must be complete before the first request
  // arrives.
  for (const auto& [scheme, handler] : builder.schemes) local_schemes_.insert(scheme);
  local_schemes_.insert(std::string(kTransportScheme));
  std::weak_ptr<Bridge> weak = weak_from_this();
  builder.schemes[std::string(kTransportScheme)] = [weak](const shell::SchemeRequest& request,
                                                          shell::SchemeResponder respond) {
    if (auto bridge = weak.lock()) {
      bridge->handle(request, std::move(respond));
    } else {
      // Answers even when the bridge is gone, so that the request does not stay open.
      respond(empty_response(503));
    }
  };
  // The bridge script goes first so that every later page script can call it. It runs in
  // the top frame only: the invoke key must not reach frames of other origins, whose calls
  // would be judged by the top page's origin.
  builder.init_scripts.insert(builder.init_scripts.begin(), shell::InitScript{init_script(), true});
  // The service holds a strong reference, which keeps the bridge alive for as long as the service
  // exists; the scheme handler above holds only a weak one.
  builder.service(std::make_shared<BridgeService>(shared_from_this()));
}

void Bridge::set_update_status(UpdateStatusProvider provider) {
  std::lock_guard lock(mutex_);
  update_status_ = std::move(provider);
}

std::string Bridge::init_script() const {
  Json config = {{"global", kGlobalName},
                 {"key", key_},
                 {"endpoint", std::string(kTransportScheme) + "://localhost/invoke"},
                 {"headers", {{"key", kKeyHeader}, {"command", kCommandHeader}, {"args", kArgsHeader}}},
                 {"channelFetch", kChannelFetchCommand}};
  return std::string(page_script()) + "(" + config.dump() + ");";
}

// Creates the table on first use. A caller may still hold a table after forget_webview has cleared
// and unlinked it; the next request under that label then gets a new one.
std::shared_ptr<ResourceTable> Bridge::resources(const std::string& webview) {
  std::lock_guard lock(mutex_);
  auto& table = resources_[webview];
  if (!table) table = std::make_shared<ResourceTable>();
  return table;
}

size_t Bridge::listener_count() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [webview, list] : listeners_) n += list.size();
  return n;
}

void Bridge::attach(shell::App& app) {
  app_ = &app;
  main_thread_ = std::this_thread::get_id();
}

// Before attach the task is dropped. On the main thread it runs inside this call, so callers must
// not hold mutex_: tasks such as the one in deliver_event lock it, and it is not recursive.
void Bridge::on_main(std::function<void()> task) {
  if (!app_) return;
  if (std::this_thread::get_id() == main_thread_) {
    task();
  } else {
    (void)app_->run_on_main_thread(std::move(task));
  }
}

shell::Webview* Bridge::find_webview(const std::string& label) const {
  if (!app_) return nullptr;
  for (auto* window : app_->windows()) {
    auto* webview = window->webview();
    if (webview && webview->label() == label) return webview;
  }
  return nullptr;
}

// The webview is looked up when the task runs, not when it is queued, so a webview closed in
// between is skipped rather than reached through a stale pointer.
void Bridge::eval_in(const std::string& webview, std::string script) {
  std::weak_ptr<Bridge> weak = weak_from_this();
  on_main([weak, webview, script = std::move(script)] {
    auto self = weak.lock();
    if (!self) return;
    if (auto* view = self->find_webview(webview)) (void)view->eval(script);
  });
}

std::optional<shell::SchemeResponse> Bridge::screen(const shell::SchemeRequest& head) const {
  // Answered ahead of the key check, since a browser's preflight names the headers a call will
  // carry but not their values, so it cannot show the key.
  if (head.method == "OPTIONS") {
    auto response = empty_response(204);
    response.headers = preflight_headers();
    return response;
  }
  // Only a GET is sure to come without a body, and a call needs none: any other request
  // is refused before anything else of it is looked at.
  if (head.method != "GET") {
    return error_response(Error("invalid call: the bridge takes calls as GET requests without a body, not " +
                                head.method + " requests"));
  }
  const std::string* key = header(head, kKeyHeader);
  // A missing key is treated like a wrong one. Both get the empty 204, which tells the page
  // nothing about the reason.
  if (!key || !invoke_key_matches(key_, *key)) {
    // The key is a secret of this launch: the line names neither the expected nor the
    // received one.
    log_line("bridge", "dropped a call with a wrong invoke key from webview \"" + head.webview_label + "\"");
    return empty_response(204);
  }
  shell::Webview* webview = calling_webview(head);
  if (!header(head, kCommandHeader) || !webview) return empty_response(204);
  // The engine writes the origin of the frame that makes the call; the call is judged by
  // the page of the webview, so a frame of another origin that got hold of the key gains
  // nothing.
  if (const std::string* origin = header(head, "Origin")) {
    if (!origin_is_page(*origin, webview->url(), webview->opener_url())) {
      return error_response(Error("Command " + *header(head, kCommandHeader) + " not allowed from " +
                                  *origin + ": the calling frame is not the page of its webview"));
    }
  }
  return std::nullopt;
}

// Looks the window up by label, then requires its webview to bear the label in the request. Null
// means that the application is not attached, the window is gone or the two labels disagree.
shell::Webview* Bridge::calling_webview(const shell::SchemeRequest& request) const {
  if (!app_) return nullptr;
  shell::Window* window = app_->window(request.window_label);
  shell::Webview* webview = window != nullptr ? window->webview() : nullptr;
  if (webview == nullptr || webview->label() != request.webview_label) return nullptr;
  return webview;
}

// Gathers what a command needs into an Invocation and passes it to dispatch. The responder is
// created before the arguments are examined, so that bad arguments reject the call with a message
// the page can read. Neither pointer below is checked for null: screen returns a refusal when
// either would be.
void Bridge::handle(const shell::SchemeRequest& request, shell::SchemeResponder respond) {
  // Judged on its head first: what follows relies on what the screen checks (the call
  // headers, the calling webview).
  if (auto refusal = screen(request)) {
    respond(std::move(*refusal));
    return;
  }
  const std::string* command = header(request, kCommandHeader);
  shell::Webview* webview = calling_webview(request);

  const std::string webview_label = request.webview_label;
  // The answer is the scheme response: JSON text written by the serializer (status 200 for
  // a result, 400 for an error), or raw bytes. The responder may be called from any thread.
  auto deliver = [respond = std::move(respond)](Result<Reply> reply) mutable {
    shell::SchemeResponse response;
    response.headers = cors_headers();
    // Raw bytes skip the JSON writer altogether; the content type tells the page which of the two
    // forms it received.
    if (reply && std::holds_alternative<RawBytes>(*reply)) {
      response.content_type = "application/octet-stream";
      response.body = std::move(std::get<RawBytes>(*reply).bytes);
    } else {
      response.content_type = "application/json";
      if (reply) {
        // Writing throws when a string in the result is not UTF-8. The call then becomes a 400
        // rejection, instead of the exception escaping into whichever thread answered.
        try {
          response.body = std::get<Json>(*reply).dump();
        } catch (const nlohmann::json::exception& e) {
          response.status = 400;
          response.body = error_json(Error(std::string("unable to serialize response to json: ") + e.what()));
        }
      } else {
        response.status = 400;
        response.body = error_json(reply.error());
      }
    }
    respond(std::move(response));
  };

  Invocation inv;
  inv.app = app_;
  inv.command = *command;
  inv.window_label = request.window_label;
  inv.webview_label = webview_label;
  // Taken from the URL the webview shows now, not from the request's Origin header, which screen
  // has already compared with it.
  inv.origin = determine_origin(webview->url(), local_schemes_);
  inv.table = table_;
  inv.responder = std::make_shared<Responder>(std::move(deliver));
  inv.resources = resources(webview_label);
  // A strong reference, so the bridge outlives any command that still holds this invocation to
  // send channel messages.
  inv.channels = shared_from_this();
  // The three transport headers are left out, which keeps the invoke key from the handlers. Other
  // headers pass through in their order, duplicates included.
  for (const auto& [name, value] : request.headers) {
    if (!ascii::iequals(name, kKeyHeader) && !ascii::iequals(name, kCommandHeader) &&
        !ascii::iequals(name, kArgsHeader)) {
      inv.headers.emplace_back(name, value);
    }
  }
  const std::string* args = header(request, kArgsHeader);
  // Checked before parsing, so oversized text costs no parsing work. Exactly 64 MiB still passes;
  // one byte more is rejected.
  if (args && args->size() > kMaxCallArguments) {
    inv.responder->reject("invalid args: the call's arguments are larger than the " +
                          std::to_string(kMaxCallArguments / (1024 * 1024)) + " MiB a call may carry");
    return;
  }
  // Missing or empty arguments are no error: inv.args keeps its initial value.
  if (args && !args->empty()) {
    try {
      inv.args = Json::parse(*args);
    } catch (const nlohmann::json::exception& e) {
      inv.responder->reject(std::string("invalid args: the call's arguments are not JSON: ") + e.what());
      return;
    }
  }
  dispatch(std::move(inv));
}

void Bridge::dispatch(Invocation inv) {
  const std::string& command = inv.command;
  // Must come before the permission check and the plugin lookup. The name has the plugin prefix
  // but is served here, and the parked key holds the caller's own label, so it cannot name another
  // webview's message.
  if (command == kChannelFetchCommand) {
    inv.service = "bridge";
    inv.name = "channel_fetch";
    channel_fetch(std::move(inv));
    return;
  }
  const bool service_command = command.rfind("plugin:", 0) == 0;
  // Plugin commands are checked every time, even before it is known whether the plugin exists; the
  // shell's own commands are checked only when the table has a manifest for them.
  if (service_command || table_->has_own_command_manifest) {
    auto grants = resolve_access(*table_, command, inv.window_label, inv.webview_label, inv.origin);
    if (!grants) {
      inv.responder->reject("Command " + command + " not allowed by ACL");
      return;
    }
    inv.grants = std::move(*grants);
  }
  if (!service_command) {
    inv.name = command;
    own_command(std::move(inv));
    return;
  }
  // Skips the seven characters of "plugin:". For "plugin:store|get" the rest is "store|get", the
  // bar is at 5, the service is "store" and the name "get". Without a bar the whole rest is the
  // service and the name is empty.
  const std::string rest = command.substr(7);
  const auto bar = rest.find('|');
  inv.service = rest.substr(0, bar);
  inv.name = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
  // This reference must last until the handler returns, because the handler pointer below comes
  // from the plugin, which another thread may replace meanwhile.
  auto plugin = find_plugin(inv.service);
  if (!plugin) {
    inv.responder->reject("plugin " + inv.service + " not found");
    return;
  }
  const CommandHandler* handler = plugin->find(inv.name);
  if (!handler) {
    inv.responder->reject("Command " + inv.name + " not found");
    return;
  }
  (*handler)(std::move(inv));
}

void Bridge::own_command(Invocation inv) {
  if (inv.name != kUpdateStatusCommand) {
    inv.responder->reject("Command " + inv.name + " not found");
    return;
  }
  UpdateStatusProvider provider;
  {
    // The provider is copied under the lock and called after it is released, so it may use the
    // bridge itself without a deadlock.
    std::lock_guard lock(mutex_);
    provider = update_status_;
  }
  inv.responder->resolve(provider ? provider() : Json{{"state", "none"}, {"version", nullptr}});
}

// Hands over a message that channel_message parked, once only: the entry is erased as it is taken,
// so a second fetch of the same index is rejected.
void Bridge::channel_fetch(Invocation inv) {
  auto channel = inv.arg<uint32_t>("channel");
  if (!channel) return inv.responder->reject(channel.error().message);
  auto index = inv.arg<uint32_t>("index");
  if (!index) return inv.responder->reject(index.error().message);
  std::optional<Reply> message;
  {
    std::lock_guard lock(mutex_);
    auto it = parked_.find(ParkedKey{inv.webview_label, *channel, *index});
    if (it != parked_.end()) {
      // Moved out rather than copied, since parked messages can be large. The answer is sent after
      // the lock is released.
      message = std::move(it->second);
      parked_.erase(it);
    }
  }
  if (!message)
    return inv.responder->reject("no pending message " + std::to_string(*index) + " on channel " +
                                 std::to_string(*channel));
  inv.responder->respond(std::move(*message));
}

// Short JSON goes to the page inside the script; longer JSON and all raw bytes are parked, and the
// script carries only their index. Text of 8192 bytes still travels inline, 8193 bytes are parked.
void Bridge::channel_message(const std::string& webview, uint32_t channel, uint32_t index, Reply message) {
  if (auto* json = std::get_if<Json>(&message)) {
    try {
      std::string text = json->dump();
      if (text.size() <= kInlineChannelLimit) {
        eval_in(webview,
                run_script(channel, "{\"message\":" + text + ",\"index\":" + std::to_string(index) + "}"));
        return;
      }
    } catch (const nlohmann::json::exception&) {
      // Not serialisable: the page's fetch of the parked message reports it.
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Stored before the script is sent, because the page may fetch the message as soon as the
    // script runs.
    parked_[ParkedKey{webview, channel, index}] = std::move(message);
  }
  eval_in(webview, run_script(channel, Json{{"parked", true}, {"index", index}}.dump()));
}

// Leaves parked messages alone: the page can still fetch them after the end notice, until the
// webview is forgotten.
void Bridge::channel_end(const std::string& webview, uint32_t channel, uint32_t index) {
  eval_in(webview, run_script(channel, Json{{"end", true}, {"index", index}}.dump()));
}

Status Bridge::emit(const std::string& event, Json payload) {
  if (!is_valid_event_name(event)) return fail("invalid event name `" + event + "`");
  // The empty target stands for every webview.
  deliver_event(event, payload, "");
  return {};
}

Status Bridge::emit_to(const std::string& target, const std::string& event, Json payload) {
  if (!is_valid_event_name(event)) return fail("invalid event name `" + event + "`");
  deliver_event(event, payload, target);
  return {};
}

// Serializes the event once, on the calling thread, and reuses the text for every webview. A
// payload that cannot be written as JSON drops the event for all of them.
void Bridge::deliver_event(const std::string& event, const Json& payload, const std::string& target) {
  std::string envelope;
  try {
    envelope = Json{{"event", event}, {"payload", payload}}.dump();
  } catch (const nlohmann::json::exception&) {
    return;
  }
  std::weak_ptr<Bridge> weak = weak_from_this();
  // Which webview belongs to which window is known on the main thread only.
  on_main([weak, event, target, envelope = std::move(envelope)] {
    auto self = weak.lock();
    if (!self || !self->app_) return;
    for (auto* window : self->app_->windows()) {
      auto* view = window->webview();
      if (!view) continue;
      // With target "main", all listeners of the event in the window or webview "main" receive it,
      // and elsewhere those registered for "main". An empty target addresses every webview.
      const bool addressed = target.empty() || target == window->label() || target == view->label();
      Json pairs = Json::array();
      {
        // Held only while this webview's listeners are collected, so the script runs without the
        // lock.
        std::lock_guard lock(self->mutex_);
        auto it = self->listeners_.find(view->label());
        if (it == self->listeners_.end()) continue;
        for (const auto& l : it->second) {
          if (l.event != event) continue;
          // Adds a two-element array; listener 3 with handler 12 gives [3,12]. One script then
          // serves all matching listeners of the page.
          if (addressed || l.target == target) pairs.push_back({l.id, l.handler});
        }
      }
      if (pairs.empty()) continue;
      std::string script = "window.";
      script += kGlobalName;
      script += "?._event(" + envelope + "," + pairs.dump() + ")";
      (void)view->eval(script);
    }
  });
}

// Most events go to the window they concern. The names are constants that pass
// is_valid_event_name, so the discarded results cannot hide a bad name.
void Bridge::window_event(shell::Window& window, const shell::WindowEvent& event) {
  using Kind = shell::WindowEventKind;
  const std::string& label = window.label();
  switch (event.kind) {
    case Kind::Resized:
      (void)emit_to(label, std::string(kWindowResizedEvent),
                    {{"width", event.size.width}, {"height", event.size.height}});
      break;
    case Kind::Moved:
      (void)emit_to(label, std::string(kWindowMovedEvent),
                    {{"x", event.position.x}, {"y", event.position.y}});
      break;
    case Kind::CloseRequested:
      (void)emit_to(label, std::string(kWindowCloseRequestedEvent), nullptr);
      break;
    case Kind::Focused:
      (void)emit_to(label, std::string(kWindowFocusEvent), nullptr);
      break;
    case Kind::Blurred:
      (void)emit_to(label, std::string(kWindowBlurEvent), nullptr);
      break;
    case Kind::ScaleFactorChanged:
      (void)emit_to(label, std::string(kWindowScaleChangedEvent), {{"scaleFactor", event.scale_factor}});
      break;
    case Kind::ThemeChanged:
      (void)emit_to(label, std::string(kWindowThemeChangedEvent), nullptr);
      break;
    case Kind::Destroyed:
      (void)emit(std::string(kWindowDestroyedEvent), {{"label", label}});
      // Comes after the emit: on the main thread that has already delivered the event, while the
      // closing webview's own listeners were still registered.
      if (auto* view = window.webview()) forget_webview(view->label());
      break;
  }
}

// Drops what is stored under the label, so that a later webview with the same label does not
// inherit listeners, resources or parked messages.
void Bridge::forget_webview(const std::string& webview) {
  std::shared_ptr<ResourceTable> table;
  {
    std::lock_guard lock(mutex_);
    listeners_.erase(webview);
    if (auto it = resources_.find(webview); it != resources_.end()) {
      table = std::move(it->second);
      resources_.erase(it);
    }
    std::erase_if(parked_, [&](const auto& entry) { return entry.first.webview == webview; });
  }
  // Cleared after the lock is released, so that a resource which calls the bridge while being
  // released does not deadlock. Clearing also empties the table for invocations that still hold
  // it.
  if (table) table->clear();
}

// Finds the instance that the service's setup put under the application's management.
std::shared_ptr<Bridge> find_bridge(shell::App& app) { return app.state<Bridge>(); }

}  // namespace corvane::bridge
