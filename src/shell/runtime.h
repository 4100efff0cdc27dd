#pragma once
// A built application ready to run its event loop. Each backend provides `build_runtime`.

#include <memory>

#include "base/result.h"
#include "config/app_config.h"
#include "shell/app.h"

namespace corvane::shell {

class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual App& app() = 0;
  // Runs the event loop on the calling (main) thread until the application quits; returns
  // the exit code. `handler` sees every run event.
  virtual int run(RunEventHandler handler) = 0;
};

// Initialises the services in registration order, then runs the setup step once. A failure
// of either is returned and no window stays open.
Result<std::unique_ptr<Runtime>> build_runtime(Builder builder, AppConfig config);

}  // namespace corvane::shell
