#pragma once
// The window-state service: remembers each tracked window's size, place and flags in a
// file of the configuration directory, puts a window back into that state when it is
// created, and writes the file on request and when the application exits.
//
// Locks: the restore lock is held for a whole restore so that the moves and resizes the
// restore itself causes are not recorded; the cache lock guards the records. A restore
// takes the restore lock, then the cache lock; the move and resize handlers only test the
// restore lock before taking the cache lock; saving takes only the cache lock.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "services/window_state/flags.h"
#include "services/window_state/saved_window_state.h"
#include "services/window_state/state_file.h"
#include "shell/app.h"
#include "shell/window.h"

namespace corvane::window_state {

inline constexpr std::string_view kServiceName = "window-state";

struct Settings {
  std::string filename{kStateFileName};
  WindowStateFlags flags = WindowStateFlags::All;
  // Labels never tracked.
  std::set<std::string> excluded_labels;
  // Labels tracked but not restored when their window is created.
  std::set<std::string> skip_initial_restore;
  // When set, the label under which a window's record is kept.
  std::function<std::string(const std::string& label)> map_label;
  // When set, windows whose label it rejects are not tracked at all.
  std::function<bool(const std::string& label)> filter;
};

// False for the sign-in popups ("signin-" and a counter): their geometry is never kept.
bool is_tracked_label(std::string_view label);

// The settings this program registers the service with.
Settings desktop_settings();

class WindowStateService final : public shell::Service {
 public:
  explicit WindowStateService(Settings settings);

  std::string name() const override;
  // Loads the file into the cache; any failure leaves the cache empty and is not reported.
  Status setup(shell::App& app) override;
  // Restores the window (unless exempt) and starts tracking its moves, resizes and close.
  void window_created(shell::App& app, shell::Window& window) override;
  // Saves with the configured flags; a failure is dropped.
  void exit(shell::App& app) override;

  // Refreshes the records of live windows and rewrites the file.
  Status save_window_state(shell::App& app, WindowStateFlags flags);
  // Applies the window's record, or records the window as it is when it has none.
  Status restore_state(shell::Window& window, WindowStateFlags flags);

  const Settings& settings() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The registered service of `app`; null when it is not registered.
WindowStateService* find_service(shell::App& app);

// save_window_state of the registered service; fails when there is none.
Status save_window_state(shell::App& app, WindowStateFlags flags);

}  // namespace corvane::window_state
