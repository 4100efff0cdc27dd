#pragma once
// The command bridge: pages call native commands and receive events through it.
//
// Transport: the page sends each call as a GET request on the bridge's own URL scheme, so
// the request names the webview that sent it. The invoke key, the callback and error
// ids, the command, the call's extra headers and its JSON arguments all travel in request
// headers. A call has no body (a GET cannot carry one); a request of any other method is
// refused from its method alone. A call's answer is its scheme response: JSON text
// written by the serializer (status 200 resolves, 400 rejects) or raw bytes (an
// ArrayBuffer on the page); a dropped call gets an empty 204 and its promise never
// settles. Events and channel messages, which no request waits for, go to the page by
// script evaluation, again with every value written by the JSON serializer.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "bridge/permissions.h"
#include "bridge/plugin.h"
#include "config/app_config.h"
#include "shell/app.h"

namespace corvane::bridge {

// The page-side global object through which pages reach the bridge.
inline constexpr std::string_view kGlobalName = "__CORVANE_BRIDGE__";
// The URL scheme the page sends calls on; registered secure and CORS-enabled.
inline constexpr std::string_view kTransportScheme = "corvane-ipc";
// The bridge's internal command through which a page fetches a large channel message;
// it is exempt from the permission check (a page only reaches its own channels).
inline constexpr std::string_view kChannelFetchCommand = "plugin:bridge|channel_fetch";
// The shell's one own command.
inline constexpr std::string_view kUpdateStatusCommand = "wex_update_status";

// Request headers of a call.
inline constexpr std::string_view kKeyHeader = "corvane-invoke-key";
inline constexpr std::string_view kCommandHeader = "corvane-command";
// The call's arguments: JSON text in ASCII (the page escapes every other character as
// \uXXXX), so that the header value is the same bytes on the page and here.
inline constexpr std::string_view kArgsHeader = "corvane-args";

// The most a call's arguments may hold. The largest that occur carry the HTTP fetch
// service's request bodies as arrays of byte values, up to four characters per byte, so
// this lets a page upload 16 MiB, while a page cannot make the shell parse more than this
// per call.
inline constexpr size_t kMaxCallArguments = 64 * 1024 * 1024;

// Channel messages whose JSON text is longer than this are parked and fetched by the page.
inline constexpr size_t kInlineChannelLimit = 8 * 1024;

// The shell's window events reach subscribed pages under these names.
inline constexpr std::string_view kWindowResizedEvent = "corvane://resize";
inline constexpr std::string_view kWindowMovedEvent = "corvane://move";
inline constexpr std::string_view kWindowCloseRequestedEvent = "corvane://close-requested";
inline constexpr std::string_view kWindowDestroyedEvent = "corvane://destroyed";
inline constexpr std::string_view kWindowFocusEvent = "corvane://focus";
inline constexpr std::string_view kWindowBlurEvent = "corvane://blur";
inline constexpr std::string_view kWindowScaleChangedEvent = "corvane://scale-change";
inline constexpr std::string_view kWindowThemeChangedEvent = "corvane://theme-changed";

// The origin of a page: local for every scheme the shell registered (its own content
// among them), remote otherwise, and remote when the URL cannot be read.
Origin determine_origin(const Result<std::string>& url, const std::set<std::string>& local_schemes);

// The origin of a webview's page as the engine writes it in a request's Origin header
// ("https://app.example.com", "corvane://localhost"); nullopt for pages without a host
// (about:blank, data:) and when the URL cannot be read.
std::optional<std::string> webview_origin(const Result<std::string>& url);

// Whether the frame that sent a call with the Origin header `origin` is the page of its
// webview. A page with a host must send its own origin. A page with an opaque origin
// (data:, about:blank) sends "null", or, for an about:blank popup, the origin of the page
// that opened it (`opener_url`); a frame that names any other site is not the page.
bool origin_is_page(std::string_view origin, const Result<std::string>& page_url,
                    const std::optional<std::string>& opener_url);

// Event names: letters, digits and "-", "/", ":", "_", at least one.
bool is_valid_event_name(std::string_view name);

// What `wex_update_status` answers: {"state": ..., "version": ...}.
using UpdateStatusProvider = std::function<Json()>;

class Bridge : public std::enable_shared_from_this<Bridge>, public Channel::Sink {
 public:
  // Resolves the permission table of `config`; an unknown permission is an error.
  static Result<std::shared_ptr<Bridge>> create(const AppConfig& config);
  ~Bridge() override;

  void register_plugin(std::shared_ptr<Plugin> plugin);
  bool has_plugin(const std::string& name) const;

  // Installs the transport scheme, the page script and the bridge's own service (window
  // events, per-webview cleanup) into the builder. Every scheme already registered in the
  // builder counts as local content; call it after the shell's own schemes are added.
  void install(shell::Builder& builder);

  // The update controller plugs in its state; until then the answer is "none" with null.
  void set_update_status(UpdateStatusProvider provider);

  // Delivers an event to every listener of it, or to the listeners in the webviews of one
  // window or webview label. Callable from any thread.
  Status emit(const std::string& event, Json payload);
  Status emit_to(const std::string& target, const std::string& event, Json payload);

  // The page script of this launch (holds the invoke key).
  std::string init_script() const;
  const std::string& invoke_key() const { return key_; }
  const PermissionTable& table() const { return *table_; }
  std::shared_ptr<ResourceTable> resources(const std::string& webview);
  // The number of listeners registered by pages (all webviews).
  size_t listener_count() const;

  // Channel::Sink
  void channel_message(const std::string& webview, uint32_t channel, uint32_t index, Reply message) override;
  void channel_end(const std::string& webview, uint32_t channel, uint32_t index) override;

  // A call judged on its head alone, before its arguments are parsed: the answer to a
  // preflight; a rejection for a request that is not a GET; an empty 204 (never settled)
  // for a wrong key, missing call headers or an unknown webview; a rejection for a call
  // whose Origin is not its webview's page's. nullopt: the call goes on.
  std::optional<shell::SchemeResponse> screen(const shell::SchemeRequest& head) const;

  // One scheme request (the transport's handler): screened, then dispatched.
  void handle(const shell::SchemeRequest& request, shell::SchemeResponder respond);

  // Called by the bridge's service.
  void attach(shell::App& app);
  void window_event(shell::Window& window, const shell::WindowEvent& event);

 private:
  struct Listener {
    std::string event;
    std::string target;  // empty: any
    uint32_t id;
    uint32_t handler;
  };
  struct ParkedKey {
    std::string webview;
    uint32_t channel;
    uint32_t index;
    auto operator<=>(const ParkedKey&) const = default;
  };

  Bridge(std::shared_ptr<const PermissionTable> table, std::string key);

  void dispatch(Invocation inv);
  void own_command(Invocation inv);
  void channel_fetch(Invocation inv);
  std::shared_ptr<Plugin> event_plugin();
  std::shared_ptr<Plugin> find_plugin(const std::string& name) const;
  shell::Webview* find_webview(const std::string& label) const;
  // The webview a request names, when its window and label agree.
  shell::Webview* calling_webview(const shell::SchemeRequest& request) const;
  // Runs `task` on the main thread: at once when already there.
  void on_main(std::function<void()> task);
  void eval_in(const std::string& webview, std::string script);
  void deliver_event(const std::string& event, const Json& payload, const std::string& target);
  void forget_webview(const std::string& webview);

  std::shared_ptr<const PermissionTable> table_;
  const std::string key_;
  std::set<std::string> local_schemes_;
  shell::App* app_ = nullptr;
  std::thread::id main_thread_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
  UpdateStatusProvider update_status_;
  std::map<std::string, std::vector<Listener>> listeners_;  // by webview label
  uint32_t next_listener_id_ = 1;
  std::map<std::string, std::shared_ptr<ResourceTable>> resources_;
  std::map<ParkedKey, Reply> parked_;
};

// The bridge of a running application (managed state), or null.
std::shared_ptr<Bridge> find_bridge(shell::App& app);

}  // namespace corvane::bridge
