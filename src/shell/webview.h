#pragma once
// What the policies and services see of a webview. All calls on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/geometry.h"

namespace corvane::shell {

class Window;

// A script the engine runs at the start of every document load.
struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

// Kinds of permission a page may ask for: media capture and showing notifications. A
// combined microphone + camera request is put to the policy once per kind.
enum class PermissionKind { Microphone, Camera, DisplayCapture, Notifications, Other };
enum class PermissionDecision { Grant, Deny, Ask };

class Webview {
 public:
  virtual ~Webview() = default;
  virtual const std::string& label() const = 0;
  virtual Window& window() = 0;
  // The last committed URL (not a pending one).
  virtual Result<std::string> url() const = 0;
  virtual Status navigate(const std::string& url) = 0;
  virtual Status eval(const std::string& script) = 0;
  virtual Result<PhysicalPosition> position() const = 0;
  virtual Result<PhysicalSize> size() const = 0;
};

// The engine state a window-open request comes with. A popup built on it shares the
// opener's scripts, cookies and settings and gets a working window.opener. Opaque to
// policy code; only the backend that made it looks inside.
class EngineRequest {
 public:
  virtual ~EngineRequest() = default;
};

// What the engine reports about a navigation or window-open request besides its URL.
// Pages cannot set either value.
struct RequestContext {
  // The user's click or key press started the request (in any frame).
  bool user_gesture = false;
  // The requesting webview's count of committed page loads: tells one page load from the
  // next.
  uint64_t page_load = 0;
};

struct NewWindowFeatures {
  std::optional<LogicalSize> size;
  std::optional<LogicalPosition> position;
  std::shared_ptr<EngineRequest> engine;
  RequestContext context;
};

class Window;
struct NewWindowResponse {
  Window* created = nullptr;  // null: refused; the page's window.open returns null
};

// Why a main-frame page load ended without showing the page, in the engine's terms mapped to
// platform-free kinds.
enum class LoadFailureReason {
  Offline,            // no network to reach anything
  HostNotFound,       // the name did not resolve
  ConnectionRefused,  // the server (or the proxy on its way) refused the connection
  ConnectionFailed,   // the connection broke or could not be made for another reason
  TimedOut,
  Tls,          // the secure connection could not be established or trusted
  ServerError,  // the page committed, but with a 5xx status
  Cancelled,    // stopped by the user, a policy decision or a newer load
  Other,
};

struct LoadFailure {
  std::string url;  // the URL the load was for
  LoadFailureReason reason = LoadFailureReason::Other;
  int http_status = 0;  // ServerError: the main resource's status
  std::string message;  // the engine's own words, for the log
};

// Why a webview's web content process ended. An end the shell asked for is not reported.
enum class WebProcessEnd { Crashed, ExceededMemory };

// Returns true when the shell shows a page of its own instead, so the engine must not show
// its error page.
using LoadFailedHandler = std::function<bool(Webview&, const LoadFailure&)>;
using WebProcessGoneHandler = std::function<void(Webview&, WebProcessEnd)>;
// A main-frame load committed `url`. A page that commits with a 5xx status is reported as a
// failed load (ServerError) instead.
using LoadCommittedHandler = std::function<void(Webview&, const std::string& url)>;

// Hands a main-frame load that committed `url` with the HTTP `status` (0 when not over HTTP)
// to the window's handlers: as a failed load (ServerError) for a 5xx status, else as
// committed. Either handler may be unset.
void report_committed_load(Webview& webview, const std::string& url, int status,
                           const LoadCommittedHandler& committed, const LoadFailedHandler& failed);

// The web content process of `webview` ended without the shell asking: the window's
// handler decides what comes back; a window without one (a popup) gets its page again
// through `reload`, rather than staying blank.
void report_web_process_gone(Webview& webview, WebProcessEnd end, const WebProcessGoneHandler& handler,
                             const std::function<void()>& reload);

using NavigationPolicy = std::function<bool(const std::string& url, const RequestContext& context)>;
using NewWindowPolicy = std::function<NewWindowResponse(const std::string& url, const NewWindowFeatures&)>;
using PermissionPolicy = std::function<PermissionDecision(Webview&, PermissionKind)>;

}  // namespace corvane::shell
