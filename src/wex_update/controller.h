#pragma once
// The shell's self-update policy: one background thread checks the feed at start and every
// six hours, downloads and verifies a new version at once and keeps it in memory, tells the
// main window's pages by one event, and installs the update when the shell quits. Every
// report is one line on standard error beginning "wex-update: ".

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "services/updater/updater.h"
#include "shell/app.h"

namespace corvane::wex_update {

inline constexpr const char* kThreadName = "wex-update";
inline constexpr std::chrono::seconds kCheckInterval{21600};
inline constexpr const char* kFeedOverrideVariable = "WEX_UPDATE_FEED";
inline constexpr const char* kEventName = "wex-update";
inline constexpr const char* kEventTarget = "main";
inline constexpr const char* kLogTopic = "wex-update";

struct PendingUpdate {
  updater::UpdateDescriptor update;
  std::string bytes;  // the whole package, verified
};

// At most one downloaded update, held until exit; a newer download replaces it.
struct Ready {
  std::mutex lock;
  std::optional<PendingUpdate> pending;
};

// What pages see, as the status command's answer and as the event's payload.
struct UpdateStatus {
  std::optional<std::string> version;  // set: "ready"; unset: "none"

  nlohmann::ordered_json to_json() const;
};

// The updater service, as the controller reaches it through the application.
struct UpdaterHandle {
  updater::UpdaterService service;
};

// Starts the controller: registers `Ready` and the update thread. Never fails visibly.
void init(shell::App& app);

// One pass: check, and download a version not held yet. The failure text is what is logged.
Status check_and_download(shell::App& app);

// The status command's answer; "none" when the controller never started.
UpdateStatus wex_update_status(shell::App& app);

// The exit hook: installs a held update, once.
void install_pending(shell::App& app);

// Writes one line to the log, under the updater's topic.
void log_line(const std::string& text);

}  // namespace corvane::wex_update
