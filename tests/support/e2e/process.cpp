/*
 * Starts programs in process groups of their own, waits for them with a time limit and ends them,
 * and reads /proc to find what they spawned. Process::start prepares arguments, environment and
 * descriptors in the parent, then forks and executes. From then on reap() is where the exit status
 * gets collected: running(), wait_for_exit() and stop() go through it and share pid_ and status_.
 * run_command() builds on the same class and captures standard output in a memory file.
 */
#include "e2e/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace corvane::e2e {
namespace {

ExitStatus decode(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

// The environment of the child, built before fork so the child only calls
// async-signal-safe functions.
std::vector<std::string> child_environment(const ProcessOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.env_unset) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The result points into the given strings and ends with the null that execve expects. The strings
// must outlive it and stay unmodified, which is why start() keeps args and env as locals.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int open_output(const std::filesystem::path& path) {
  if (path.empty()) return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Appends, so what an existing file already holds is kept.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// execvpe's PATH search, done before fork.
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, as between the colons of /a::/b, means the current directory.
    const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  throw std::runtime_error("program not found in PATH: " + program);
}

}  // namespace

std::string ExitStatus::describe() const {
  if (exited) return "exit status " + std::to_string(code);
  if (signal != 0) return std::string("killed by signal ") + ::strsignal(signal);
  return "unknown status";
}

Process Process::start(const ProcessOptions& options) {
  if (options.argv.empty()) throw std::runtime_error("no program to start");
  const std::string program = resolve(options.argv.front());
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);

  const int out = open_output(options.stdout_path);
  const int err = open_output(options.stderr_path);
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || null_in < 0) {
    for (int fd : {out, err, null_in})
      if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot open the output files of " + program);
  }
  // Taken before the fork, so that the child can tell whether its parent is still the one that
  // started it.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, the death signal would not come, so the child
    // leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    ::dup2(null_in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Comes after the standard streams, so a pair can replace one of them, as run_command() does
    // with descriptor 1. dup2 makes a copy without close-on-exec; for equal numbers it would
    // change nothing, so the flag is cleared directly.
    for (const auto& [from, to] : options.pass_fds) {
      if (from == to) {
        ::fcntl(from, F_SETFD, 0);
      } else {
        ::dup2(from, to);
      }
    }
    // A blocked signal stays blocked across execve; with SIGTERM blocked, stop() would have to
    // wait out its grace period.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(null_in);
  if (pid < 0) throw std::runtime_error("cannot fork for " + program + ": " + std::strerror(errno));
  // Also from this side, so that signalling the group cannot race the child's own setpgid.
  ::setpgid(pid, pid);
  return Process(pid);
}

// The source gives up its pid, so its destructor signals nothing.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended first, which can block for the grace period.
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

Process::~Process() { stop(); }

// A child's status can be collected just once, so it is kept in status_ and later calls answer
// from there without calling waitpid again.
bool Process::reap(int options) {
  if (pid_ <= 0 || status_) return status_.has_value();
  int raw = 0;
  const pid_t r = ::waitpid(pid_, &raw, options);
  if (r == pid_) {
    status_ = decode(raw);
    return true;
  }
  return false;
}

void Process::signal_group(int sig) {
  // A negative pid addresses the group. Without the check, a pid_ of -1 would turn into a signal
  // to process 1.
  if (pid_ > 0) ::kill(-pid_, sig);
}

bool Process::running() { return pid_ > 0 && !reap(WNOHANG); }

std::optional<ExitStatus> Process::wait_for_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return status_;
  poll_until([this] { return reap(WNOHANG); }, timeout, std::chrono::milliseconds(10));
  return status_;
}

std::optional<ExitStatus> Process::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return status_;
  // The leader may be gone while members of its group (helper processes) live on.
  signal_group(SIGTERM);
  if (!wait_for_exit(grace)) {
    signal_group(SIGKILL);
    wait_for_exit(std::chrono::milliseconds(5000));
  }
  // Sent even when the leader ended in time, for group members that ignored SIGTERM.
  signal_group(SIGKILL);
  // Makes a second stop(), such as the destructor's, return the saved status at once.
  pid_ = -1;
  return status_;
}

CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  // Unlike a pipe, a memory file needs no reader while the command runs, so long output cannot
  // block it.
  const int mem = ::memfd_create("command-output", MFD_CLOEXEC);
  if (mem < 0) throw std::runtime_error("memfd_create failed");
  CommandResult result;
  {
    ProcessOptions options;
    options.argv = argv;
    options.pass_fds = {{mem, 1}};
    Process p = Process::start(options);
    auto status = p.wait_for_exit(timeout);
    if (!status) status = p.stop(std::chrono::milliseconds(500));
    // With no status even after stop(), the default one remains, for which success() is false.
    result.status = status.value_or(ExitStatus{});
  }
  const off_t size = ::lseek(mem, 0, SEEK_END);
  if (size > 0) {
    result.out.resize(static_cast<size_t>(size));
    // Reads from an explicit offset, because the child shares this descriptor's file position and
    // has moved it.
    const ssize_t n = ::pread(mem, result.out.data(), result.out.size(), 0);
    result.out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(mem);
  return result;
}

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0') continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      // A process can end between the directory listing and this read; it is then left out.
      if (!std::getline(stat, line)) continue;
      // Fields after the parenthesised command name: state, ppid, ...
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      long ppid = 0;
      rest >> state >> ppid;
      children.emplace(static_cast<pid_t>(ppid), static_cast<pid_t>(pid));
    }
    ::closedir(dir);
  }
  std::vector<pid_t> out{root};
  // Breadth first over a growing vector. It goes by index because push_back may invalidate
  // iterators.
  for (size_t i = 0; i < out.size(); ++i) {
    auto [begin, end] = children.equal_range(out[i]);
    for (auto it = begin; it != end; ++it) out.push_back(it->second);
  }
  return out;
}

std::vector<pid_t> processes_named(pid_t root, const std::string& name) {
  std::vector<pid_t> out;
  for (pid_t pid : process_tree(root)) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) out.push_back(pid);
  }
  return out;
}

}  // namespace corvane::e2e
