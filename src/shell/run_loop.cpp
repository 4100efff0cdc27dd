/*
 * Runs the setup steps, stopping at the first failure, and carries a run loop's events from Ready
 * to Exit. request_quit() lets the handler veto through a pointer before the code is stored.
 * finish() then exits the services and sends Exit with that code.
 */
#include "shell/run_loop.h"

#include <utility>

namespace corvane::shell {

Status run_setup_steps(App& app, const Builder& builder) {
  for (const auto& service : builder.services) {
    if (auto s = service->setup(app); !s) return s;
  }
  if (builder.setup) return builder.setup(app);
  return {};
}

void RunLoopEvents::start(App& app, RunEventHandler handler) {
  handler_ = std::move(handler);
  RunEvent ready{RunEventKind::Ready};
  deliver(app, ready);
  running_ = true;
}

bool RunLoopEvents::set_running(bool running) { return std::exchange(running_, running); }

bool RunLoopEvents::request_quit(App& app, int code) {
  if (!running_) return false;
  bool prevent = false;
  RunEvent requested{RunEventKind::ExitRequested, code, &prevent};
  deliver(app, requested);
  if (prevent) return false;
  exit_code_ = code;
  running_ = false;
  return true;
}

int RunLoopEvents::finish(App& app, const std::vector<std::shared_ptr<Service>>& services) {
  if (finished_) return exit_code_;
  // Set before the services run, so a repeated or nested call returns the code without exiting
  // them twice.
  finished_ = true;
  for (const auto& service : services) service->exit(app);
  RunEvent exit_event{RunEventKind::Exit, exit_code_};
  deliver(app, exit_event);
  return exit_code_;
}

bool RunLoopEvents::quit_for_system(App& app, const std::vector<std::shared_ptr<Service>>& services) {
  // A loop that isn't running skips the handler's veto and goes straight to finish().
  if (running_ && !request_quit(app, 0)) return false;
  finish(app, services);
  return true;
}

void RunLoopEvents::deliver(App& app, RunEvent& event) {
  if (handler_) handler_(app, event);
}

}  // namespace corvane::shell
