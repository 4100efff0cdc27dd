#pragma once
// Everything needed to build one window with its webview.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/window_settings.h"
#include "shell/page_channels.h"
#include "shell/webview.h"

namespace corvane::shell {

struct WindowSpec {
  WindowSettings settings;             // label, url, title, sizes, flags
  NavigationPolicy navigation_policy;  // unset: every navigation proceeds
  NewWindowPolicy new_window_policy;   // unset: every request refused
  PermissionPolicy permission_policy;  // unset: media capture granted
  std::vector<InitScript> init_scripts;
  // Message channels the page scripts of this window post to, by name.
  std::map<std::string, PageChannelHandler> page_channels;
  std::optional<std::string> user_agent;  // unset: the shell's default
  // What happens to the webview's page loads; unset: nothing is reported.
  LoadCommittedHandler on_load_committed;
  LoadFailedHandler on_load_failed;
  // The webview's web content process ended; unset: the page is loaded again.
  WebProcessGoneHandler on_web_process_gone;
  // Set for a popup answering a window-open request: the webview is built on the opener's
  // engine state, and the engine loads the requested page into it.
  std::shared_ptr<EngineRequest> engine_request;
};

}  // namespace corvane::shell
