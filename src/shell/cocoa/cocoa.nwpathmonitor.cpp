#include "shell/cocoa/cocoa.nwpathmonitor.h"

#include <dlfcn.h>

#include <optional>

#include "base/log.h"

namespace corvane::shell::cocoa {

namespace {

constexpr const char* kNetworkFramework = "/System/Library/Frameworks/Network.framework/Network";
// nw_path_status_t: the path can be used to send and receive.
constexpr int kPathStatusSatisfied = 1;

// The C functions of the path monitor, looked up at run time like the frameworks' exported
// constants. Monitors and paths are objects of the Objective-C runtime.
struct PathMonitorFunctions {
  id (*create)();
  void (*set_update_handler)(id monitor, id handler);
  void (*set_queue)(id monitor, dispatch_queue_t queue);
  void (*start)(id monitor);
  void (*cancel)(id monitor);
  int (*status)(id path);
};

template <typename F>
bool look_up(void* framework, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(framework, name));
  return function != nullptr;
}

const PathMonitorFunctions* path_monitor_functions() {
  static const std::optional<PathMonitorFunctions> functions = []() -> std::optional<PathMonitorFunctions> {
    void* framework = dlopen(kNetworkFramework, RTLD_LAZY | RTLD_LOCAL);
    PathMonitorFunctions f{};
    if (framework == nullptr || !look_up(framework, "nw_path_monitor_create", f.create) ||
        !look_up(framework, "nw_path_monitor_set_update_handler", f.set_update_handler) ||
        !look_up(framework, "nw_path_monitor_set_queue", f.set_queue) ||
        !look_up(framework, "nw_path_monitor_start", f.start) ||
        !look_up(framework, "nw_path_monitor_cancel", f.cancel) ||
        !look_up(framework, "nw_path_get_status", f.status)) {
      log_line("shell", "no network monitor; an unreachable app is retried on a timer only");
      return std::nullopt;
    }
    return f;
  }();
  return functions ? &*functions : nullptr;
}

}  // namespace

// What the update handler shares with the monitor object; the handler block keeps it alive
// for as long as the framework keeps the block.
struct NetworkMonitor::Watch {
  std::function<void(bool)> changed;
  std::optional<bool> available;
};

NetworkMonitor::NetworkMonitor(std::function<void(bool available)> changed)
    : watch_(std::make_shared<Watch>(Watch{std::move(changed), std::nullopt})) {
  const PathMonitorFunctions* f = path_monitor_functions();
  if (f == nullptr) return;
  monitor_ = Retained::adopt(f->create());
  if (!monitor_) return;
  Retained handler = make_block_with_object([f, watch = watch_](id path) {
    AutoreleasePool pool;
    const bool available = f->status(path) == kPathStatusSatisfied;
    // The monitor reports every change of route (an interface, a cost); only the
    // network's coming and going counts.
    if (watch->available == available) return;
    const bool first = !watch->available.has_value();
    watch->available = available;
    if (!first && watch->changed) watch->changed(available);
  });
  f->set_update_handler(monitor_.get(), handler.get());
  // Updates arrive on the main queue, so on the main thread.
  f->set_queue(monitor_.get(), dispatch_get_main_queue());
  f->start(monitor_.get());
}

NetworkMonitor::~NetworkMonitor() {
  // An update already queued finds nothing to tell.
  watch_->changed = nullptr;
  if (monitor_) path_monitor_functions()->cancel(monitor_.get());
}

}  // namespace corvane::shell::cocoa
