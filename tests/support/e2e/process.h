#pragma once
// Child processes of an e2e run: each one leads its own process group, so that stopping it
// also stops what it started (the web engine's helper processes, a window manager's
// children). Every wait is bounded.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::e2e {

struct ExitStatus {
  bool exited = false;  // ended through exit(); otherwise killed by `signal`
  int code = -1;
  int signal = 0;

  bool success() const { return exited && code == 0; }
  std::string describe() const;
};

struct ProcessOptions {
  std::vector<std::string> argv;              // argv[0] is looked up in PATH
  std::map<std::string, std::string> env;     // set on top of the inherited environment
  std::vector<std::string> env_unset;         // removed from the inherited environment
  std::filesystem::path stdout_path;          // empty: /dev/null
  std::filesystem::path stderr_path;          // empty: /dev/null
  std::vector<std::pair<int, int>> pass_fds;  // (fd here, fd number in the child)
};

class Process {
 public:
  // Starts the program; throws std::runtime_error when it cannot be started. The child
  // gets SIGKILL when the thread that started it ends, so a crashed test run leaves no
  // process behind.
  static Process start(const ProcessOptions& options);

  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();  // stop()

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the process has ended within `timeout`, nullopt otherwise.
  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);
  // SIGTERM to the whole group, then SIGKILL after `grace`; returns the leader's status.
  std::optional<ExitStatus> stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  std::optional<ExitStatus> status() const { return status_; }

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  bool reap(int options);
  void signal_group(int sig);

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

struct CommandResult {
  ExitStatus status;
  std::string out;
};

// Runs a short command to its end and returns its standard output. A command still running
// after `timeout` is killed and reported as killed.
CommandResult run_command(const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// Polls `done` every `step` until it holds or `timeout` passes; returns the last answer.
template <typename Predicate>
bool poll_until(Predicate done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

// The process ids of `root` and all its descendants, found through /proc.
std::vector<pid_t> process_tree(pid_t root);
// Those of them whose command name (/proc/<pid>/comm, at most 15 characters) is `name`.
std::vector<pid_t> processes_named(pid_t root, const std::string& name);

}  // namespace corvane::e2e
