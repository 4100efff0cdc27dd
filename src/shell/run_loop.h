#pragma once
// The life of an application's event loop, the same on every backend: the run handler sees
// Ready before the loop starts; ExitRequested, which it may prevent, whenever something asks
// to quit; and after the loop every service's exit hook, then Exit with the loop's code.

#include <memory>
#include <vector>

#include "shell/app.h"

namespace corvane::shell {

// The startup steps before the loop: every service's setup, then the builder's setup step.
// The first failure stops them and is returned.
Status run_setup_steps(App& app, const Builder& builder);

class RunLoopEvents {
 public:
  // Keeps the handler and tells it Ready; the loop counts as running from then on.
  void start(App& app, RunEventHandler handler);
  bool running() const { return running_; }
  // Sets whether a quit request runs the quit sequence; returns the previous setting.
  bool set_running(bool running);
  // The quit sequence: ExitRequested, then, unless a handler prevented it, the loop's
  // code becomes `code`. True when the backend must now stop its loop.
  bool request_quit(App& app, int code);
  // After the loop: the services' exit hooks, then Exit, once; later calls only return the
  // loop's code.
  int finish(App& app, const std::vector<std::shared_ptr<Service>>& services);
  // The system asks the application to quit and waits for the answer (Quit from the menu
  // or the Dock, a logout, restart or shutdown): the whole quit sequence runs here, also
  // when a quit is already under way but the loop has not ended yet. True when the
  // process may end now, with exit_code(); false when a handler prevented the quit and
  // the application keeps running.
  bool quit_for_system(App& app, const std::vector<std::shared_ptr<Service>>& services);
  int exit_code() const { return exit_code_; }

 private:
  void deliver(App& app, RunEvent& event);

  RunEventHandler handler_;
  bool running_ = false;
  bool finished_ = false;
  int exit_code_ = 0;
};

}  // namespace corvane::shell
