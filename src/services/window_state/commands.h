#pragma once
// The window-state service's page commands, "plugin:window-state|<command>". The
// permission table grants them to no page, so the bridge refuses every page call; they run
// only if a grant is ever added. The bridge calls them on the main thread.
//
//   save_window_state {"flags"?: unsigned}                 -> null
//   restore_state     {"label": string, "flags"?: unsigned} -> null
//   filename          {}                                    -> the configured file name
//
// Absent flags mean the configured ones; flags of 64 or more are refused with "Invalid
// state flags bits: <flags>", an unknown label with "Couldn't find window with label:
// <label>", and a failing operation with its own message.

#include <memory>

#include "bridge/bridge.h"
#include "bridge/plugin.h"
#include "services/window_state/service.h"
#include "shell/app.h"

namespace corvane::window_state {

std::shared_ptr<bridge::Plugin> make_plugin(std::shared_ptr<WindowStateService> service);

// Registers the service with the builder and its commands with the bridge.
std::shared_ptr<WindowStateService> install(shell::Builder& builder, bridge::Bridge& bridge,
                                            Settings settings);

}  // namespace corvane::window_state
