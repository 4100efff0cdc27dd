#include "services/window_state/service.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "config/app_config.h"

namespace corvane::window_state {
namespace {

namespace fs = std::filesystem;
using shell::Window;

// A mutex whose holder others can test for without waiting. Unlike try_lock on a
// std::mutex, the test is also defined on the thread that holds it: a backend may raise
// the moves and resizes a restore causes synchronously, on the restoring thread.
class RestoreLock {
 public:
  void lock() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() {
    held_ = false;
    mutex_.unlock();
  }
  bool held() const { return held_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> held_{false};
};

// Left and top edges belong to the monitor, right and bottom edges do not.
bool contains(const shell::Monitor& monitor, int64_t x, int64_t y) {
  const int64_t left = monitor.position.x;
  const int64_t top = monitor.position.y;
  return x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height;
}

// Whether any corner of the record's rectangle lies on the monitor.
bool touches(const shell::Monitor& monitor, const SavedWindowState& record) {
  const int64_t left = record.x;
  const int64_t top = record.y;
  const int64_t right = left + record.width;
  const int64_t bottom = top + record.height;
  return contains(monitor, left, top) || contains(monitor, right, top) || contains(monitor, left, bottom) ||
         contains(monitor, right, bottom);
}

Result<fs::path> state_file_path(shell::App& app, const std::string& filename) {
  auto dir = config_directory(app.config().identifier);
  if (!dir) return fail("cannot find the configuration directory");
  return *dir / filename;
}

Result<WindowStateCache> load(shell::App& app, const std::string& filename) {
  auto path = state_file_path(app, filename);
  if (!path) return fail(path.error());
  auto text = read_file(*path);
  if (!text) return fail(text.error());
  return parse_window_states(*text);
}

using BoolQuery = Result<bool> (Window::*)() const;

// Reads one of the window's states into `slot` when `flag` is among `flags`.
Status read_state(Window& window, WindowStateFlags flags, WindowStateFlags flag, BoolQuery query,
                  bool& slot) {
  if (!has(flags, flag)) return {};
  auto value = (window.*query)();
  if (!value) return fail(value.error());
  slot = *value;
  return {};
}

// Refreshes `record` from the window. The queries run in this order and the first failure
// ends the update, keeping the fields already set.
Status update_state(Window& window, SavedWindowState& record, WindowStateFlags flags) {
  bool maximized = false;
  if (has(flags, WindowStateFlags::Size | WindowStateFlags::Position | WindowStateFlags::Maximized)) {
    auto value = window.is_maximized();
    if (!value) return fail(value.error());
    maximized = *value;
  }
  bool minimized = false;
  if (has(flags, WindowStateFlags::Size | WindowStateFlags::Position)) {
    auto value = window.is_minimized();
    if (!value) return fail(value.error());
    minimized = *value;
  }
  if (has(flags, WindowStateFlags::Maximized)) record.maximized = maximized;
  for (auto [flag, query, slot] : {
           std::tuple{WindowStateFlags::Fullscreen, &Window::is_fullscreen, &record.fullscreen},
           std::tuple{WindowStateFlags::Decorations, &Window::is_decorated, &record.decorated},
           std::tuple{WindowStateFlags::Visible, &Window::is_visible, &record.visible},
       }) {
    if (auto ok = read_state(window, flags, flag, query, *slot); !ok) return ok;
  }
  // A maximized or minimized window's geometry is not the one to come back to.
  if (maximized || minimized) return {};
  if (has(flags, WindowStateFlags::Size)) {
    auto size = window.inner_size();
    if (!size) return fail(size.error());
    // A window not yet laid out reads 0x0; keep the size it had.
    if (size->width > 0 && size->height > 0) {
      record.width = size->width;
      record.height = size->height;
    }
  }
  if (has(flags, WindowStateFlags::Position)) {
    auto position = window.outer_position();
    if (!position) return fail(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  return {};
}

// Puts a window into its saved state. The first step that fails ends it.
Status apply_record(Window& window, const SavedWindowState& record, WindowStateFlags flags) {
  if (has(flags, WindowStateFlags::Decorations)) {
    if (auto ok = window.set_decorations(record.decorated); !ok) return ok;
  }
  if (has(flags, WindowStateFlags::Position)) {
    auto monitors = window.available_monitors();
    if (!monitors) return fail(monitors.error());
    // A place on no attached monitor (a display since removed) is not applied: the window
    // stays where it was created rather than opening out of reach.
    for (const auto& monitor : *monitors) {
      if (!touches(monitor, record)) continue;
      const auto place = record.maximized ? shell::PhysicalPosition{record.prev_x, record.prev_y}
                                          : shell::PhysicalPosition{record.x, record.y};
      if (auto ok = window.set_outer_position(place); !ok) return ok;
    }
  }
  if (has(flags, WindowStateFlags::Size)) {
    if (auto ok = window.set_inner_size({record.width, record.height}); !ok) return ok;
  }
  if (has(flags, WindowStateFlags::Maximized) && record.maximized) {
    if (auto ok = window.maximize(); !ok) return ok;
  }
  if (has(flags, WindowStateFlags::Fullscreen)) {
    if (auto ok = window.set_fullscreen(record.fullscreen); !ok) return ok;
  }
  return {};
}

// The record of a window met for the first time: its present state, field by field.
Result<SavedWindowState> current_record(Window& window, WindowStateFlags flags) {
  SavedWindowState record;
  if (has(flags, WindowStateFlags::Size)) {
    auto size = window.inner_size();
    if (!size) return fail(size.error());
    record.width = size->width;
    record.height = size->height;
  }
  if (has(flags, WindowStateFlags::Position)) {
    auto position = window.outer_position();
    if (!position) return fail(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  for (auto [flag, query, slot] : {
           std::tuple{WindowStateFlags::Maximized, &Window::is_maximized, &record.maximized},
           std::tuple{WindowStateFlags::Visible, &Window::is_visible, &record.visible},
           std::tuple{WindowStateFlags::Decorations, &Window::is_decorated, &record.decorated},
           std::tuple{WindowStateFlags::Fullscreen, &Window::is_fullscreen, &record.fullscreen},
       }) {
    if (auto ok = read_state(window, flags, flag, query, *slot); !ok) return fail(ok.error());
  }
  return record;
}

}  // namespace

struct WindowStateService::State {
  explicit State(Settings s) : settings(std::move(s)) {}

  const Settings settings;
  RestoreLock restore_lock;
  std::mutex cache_mutex;
  WindowStateCache cache;

  std::string tracked_label(const Window& window) const {
    return settings.map_label ? settings.map_label(window.label()) : window.label();
  }

  bool is_tracked(const Window& window) const {
    const auto& label = window.label();
    if (settings.excluded_labels.contains(label)) return false;
    return !settings.filter || settings.filter(label);
  }

  Status restore(Window& window, WindowStateFlags flags) {
    std::lock_guard restoring(restore_lock);
    std::lock_guard locked(cache_mutex);
    const auto label = tracked_label(window);
    auto entry = cache.find(label);
    bool show = true;
    if (entry != cache.end() && !entry->second.is_default()) {
      if (auto ok = apply_record(window, entry->second, flags); !ok) return ok;
      show = entry->second.visible;
    } else {
      auto record = current_record(window, flags);
      if (!record) return fail(record.error());
      cache.insert_or_assign(label, *record);
    }
    if (has(flags, WindowStateFlags::Visible) && show) {
      if (auto ok = window.show(); !ok) return ok;
      if (auto ok = window.set_focus(); !ok) return ok;
    }
    return {};
  }

  void on_event(Window& window, const shell::WindowEvent& event) {
    switch (event.kind) {
      case shell::WindowEventKind::CloseRequested: {
        std::lock_guard locked(cache_mutex);
        auto entry = cache.find(tracked_label(window));
        if (entry != cache.end()) (void)update_state(window, entry->second, WindowStateFlags::All);
        break;
      }
      case shell::WindowEventKind::Moved: {
        if (!has(settings.flags, WindowStateFlags::Position) || restore_lock.held()) return;
        if (window.is_minimized().value_or(false)) return;
        std::lock_guard locked(cache_mutex);
        auto entry = cache.find(tracked_label(window));
        if (entry == cache.end()) return;
        // Moves of a maximized window count too: prev_x, prev_y then keep the place from
        // before the maximize, which is where the window comes back to.
        entry->second.prev_x = entry->second.x;
        entry->second.prev_y = entry->second.y;
        entry->second.x = event.position.x;
        entry->second.y = event.position.y;
        break;
      }
      case shell::WindowEventKind::Resized: {
        if (!has(settings.flags, WindowStateFlags::Size) || restore_lock.held()) return;
        const bool can_maximize =
            window.is_decorated().value_or(false) && window.is_resizable().value_or(false);
        const bool maximized = can_maximize && window.is_maximized().value_or(false);
        if (window.is_minimized().value_or(false) || maximized) return;
        std::lock_guard locked(cache_mutex);
        auto entry = cache.find(tracked_label(window));
        if (entry == cache.end()) return;
        entry->second.width = event.size.width;
        entry->second.height = event.size.height;
        break;
      }
      default:
        break;
    }
  }

  Status save(shell::App& app, WindowStateFlags flags) {
    auto path = state_file_path(app, settings.filename);
    if (!path) return fail(path.error());
    std::map<std::string, Window*> live;
    for (Window* window : app.windows()) {
      // An untracked window never refreshes a record, even one under its label that an
      // earlier launch left in the file.
      if (window->webview() != nullptr && is_tracked(*window)) live[tracked_label(*window)] = window;
    }
    std::lock_guard locked(cache_mutex);
    for (auto& [label, record] : cache) {
      auto window = live.find(label);
      if (window == live.end()) continue;
      if (auto ok = update_state(*window->second, record, flags); !ok) return ok;
    }
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail("cannot create " + path->parent_path().string() + ": " + ec.message());
    auto text = serialize_window_states(cache);
    if (!text) return fail(text.error());
    // Written to a temporary file and renamed into place, so that a crash or power loss
    // during a save leaves the previous file rather than a truncated one.
    return write_file_atomically(*path, *text, 0666);
  }
};

bool is_tracked_label(std::string_view label) { return !label.starts_with("signin-"); }

Settings desktop_settings() {
  Settings settings;
  settings.filter = [](const std::string& label) { return is_tracked_label(label); };
  return settings;
}

WindowStateService::WindowStateService(Settings settings)
    : state_(std::make_shared<State>(std::move(settings))) {}

std::string WindowStateService::name() const { return std::string(kServiceName); }

Status WindowStateService::setup(shell::App& app) {
  // A save killed half-way leaves its temporary file behind; the next start clears it.
  if (auto path = state_file_path(app, state_->settings.filename)) remove_abandoned_temporary_files(*path);
  auto cache = load(app, state_->settings.filename);
  std::lock_guard locked(state_->cache_mutex);
  state_->cache = cache ? std::move(*cache) : WindowStateCache{};
  return {};
}

void WindowStateService::window_created(shell::App&, Window& window) {
  if (!state_->is_tracked(window)) return;
  const auto label = state_->tracked_label(window);
  if (!state_->settings.skip_initial_restore.contains(label)) {
    if (Status restored = state_->restore(window, WindowStateFlags::All); !restored) {
      log_line("window state", "could not restore the window `" + label + "`: " + restored.error().message);
    }
  }
  {
    std::lock_guard locked(state_->cache_mutex);
    state_->cache.try_emplace(label);
  }
  window.on_event(
      [state = state_](Window& w, const shell::WindowEvent& event) { state->on_event(w, event); });
}

void WindowStateService::exit(shell::App& app) {
  if (Status saved = state_->save(app, state_->settings.flags); !saved) {
    log_line("window state", "could not save the windows' places: " + saved.error().message);
  }
}

Status WindowStateService::save_window_state(shell::App& app, WindowStateFlags flags) {
  return state_->save(app, flags);
}

Status WindowStateService::restore_state(Window& window, WindowStateFlags flags) {
  return state_->restore(window, flags);
}

const Settings& WindowStateService::settings() const { return state_->settings; }

WindowStateService* find_service(shell::App& app) {
  return dynamic_cast<WindowStateService*>(app.service(std::string(kServiceName)));
}

Status save_window_state(shell::App& app, WindowStateFlags flags) {
  auto* service = find_service(app);
  if (service == nullptr) return fail("the window-state service is not registered");
  return service->save_window_state(app, flags);
}

}  // namespace corvane::window_state
