#include "wex_update/controller.h"

#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "base/thread_name.h"
#include "bridge/bridge.h"
#include "url/url.h"

namespace corvane::wex_update {
namespace {

// The override when it is set and not empty; invalid UTF-8 counts as unset.
std::optional<std::string> feed_override() {
  const char* value = std::getenv(kFeedOverrideVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::string text(value);
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return std::nullopt;
    }
    i += len;
  }
  return text;
}

void emit_ready(shell::App& app, const std::string& version) {
  auto bridge = app.state<bridge::Bridge>();
  if (!bridge) return;
  // A refused or unserialisable event is dropped: the page can always ask.
  (void)bridge->emit_to(kEventTarget, kEventName, UpdateStatus{version}.to_json());
}

void update_loop(shell::App* app) {
  name_this_thread(kThreadName);
  for (;;) {
    if (auto pass = check_and_download(*app); !pass) log_line("check failed: " + pass.error().message);
    // sleep_for resumes after signal interruptions until the whole interval has passed.
    std::this_thread::sleep_for(kCheckInterval);
  }
}

}  // namespace

nlohmann::ordered_json UpdateStatus::to_json() const {
  nlohmann::ordered_json out;
  out["state"] = version ? "ready" : "none";
  out["version"] = version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
  return out;
}

void log_line(const std::string& text) { corvane::log_line(kLogTopic, text); }

void init(shell::App& app) {
  app.manage(std::make_shared<Ready>());
  if (auto bridge = app.state<bridge::Bridge>()) {
    bridge->set_update_status([&app] { return wex_update_status(app).to_json(); });
  }
  try {
    std::thread(update_loop, &app).detach();
  } catch (const std::system_error&) {
    // No thread, no updates in this run; nothing is reported.
  }
}

Status check_and_download(shell::App& app) {
  auto handle = app.state<UpdaterHandle>();
  auto ready = app.state<Ready>();
  if (!handle || !ready) return fail("the updater service is not available");

  // The pass runs on the calling thread (the update thread) with the updater's own HTTP
  // client, apart from the runtime that serves page commands: however many page fetches
  // hang, a pass still runs.
  updater::CheckBuilder builder = handle->service.check_builder();
  if (auto feed = feed_override()) {
    auto endpoint = url::Url::parse(*feed);
    if (!endpoint) return fail(std::string(kFeedOverrideVariable) + ": " + endpoint.error().message);
    if (auto replaced = builder.set_endpoints({*endpoint}); !replaced) return replaced;
  }
  auto checker = builder.build();
  if (!checker) return fail(checker.error());
  auto found = checker->check();
  if (!found) return fail(found.error());
  if (!*found) return {};
  const updater::UpdateDescriptor& update = **found;
  {
    std::lock_guard lock(ready->lock);
    if (ready->pending && ready->pending->update.version == update.version) return {};
  }
  auto bytes = handle->service.download(update);
  if (!bytes) return fail(bytes.error());
  {
    std::lock_guard lock(ready->lock);
    ready->pending = PendingUpdate{update, std::move(*bytes)};
  }
  log_line(update.version + " downloaded, installs on quit");
  emit_ready(app, update.version);
  return {};
}

UpdateStatus wex_update_status(shell::App& app) {
  auto ready = app.state<Ready>();
  if (!ready) return {};
  std::lock_guard lock(ready->lock);
  if (!ready->pending) return {};
  return UpdateStatus{ready->pending->update.version};
}

void install_pending(shell::App& app) {
  auto ready = app.state<Ready>();
  auto handle = app.state<UpdaterHandle>();
  if (!ready) return;
  std::lock_guard lock(ready->lock);
  std::optional<PendingUpdate> pending = std::move(ready->pending);
  ready->pending.reset();
  if (!pending || !handle) return;
  const std::string version = pending->update.version;
  if (auto installed = handle->service.install(pending->update, pending->bytes); installed) {
    log_line(version + " installed");
  } else {
    log_line("install failed: " + installed.error().message);
  }
}

}  // namespace corvane::wex_update
