#include "services/opener/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "base/file_mask.h"
#include "url/url.h"

extern char** environ;

namespace corvane::opener {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMacOpen = "/usr/bin/open";
constexpr const char* kXdgOpen = "xdg-open";
constexpr const char* kGio = "gio";

// An application name as a page may give it: letters, digits, ".", "_", "-", " ", not
// starting with "." or "-". Never a path.
bool is_application_name(const std::string& name) {
  if (name.empty() || name.front() == '.' || name.front() == '-') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

// A Linux target: a URL stays as it is (a scheme starts with a letter); anything else is
// a path and becomes absolute.
Result<std::string> linux_target(const std::string& target) {
  if (url::Url::parse(target)) return target;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(target), ec);
  if (ec) return fail("cannot make " + target + " absolute: " + ec.message());
  return absolute.string();
}

// `program` as execve needs it: a name without "/" is looked up in $PATH (default
// /usr/bin:/bin), as a shell would.
std::optional<std::string> program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// A pipe whose ends no other program inherits. Linux makes it so in one call, so that a
// program another thread starts at the same moment cannot hold the write end open.
bool close_on_exec_pipe(int ends[2]) {
#ifdef __linux__
  return ::pipe2(ends, O_CLOEXEC) == 0;
#else
  if (::pipe(ends) != 0) return false;
  if (::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0) return true;
  ::close(ends[0]);
  ::close(ends[1]);
  return false;
#endif
}

// Starts the command with standard input, output and error on /dev/null. The program the
// launcher starts (a browser, a mail program) lives on as the user's own, so the child
// takes the user's file mask before it runs the launcher; the shell's own mask is never
// touched. Between fork and exec the child makes only async-signal-safe calls: everything
// it needs is prepared before the fork, and a failed exec reports its errno through a
// pipe that a successful one closes.
Result<pid_t> spawn(const LaunchCommand& command) {
  const auto path = program_path(command.program);
  if (!path) return fail("Failed to run launcher " + command.program + ": " + std::strerror(ENOENT));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const mode_t mask = user_file_mask();
  int report[2];
  if (!close_on_exec_pipe(report))
    return fail("Failed to prepare the launcher " + command.program + ": " + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int error = 0;
    if (null_in < 0 || null_out < 0 || ::dup2(null_in, 0) < 0 || ::dup2(null_out, 1) < 0 ||
        ::dup2(null_out, 2) < 0) {
      error = errno;
    } else {
      ::umask(mask);
      ::execve(path->c_str(), argv.data(), environ);
      error = errno;
    }
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return fail("Failed to run launcher " + command.program + ": " + std::strerror(fork_error));
  }
  int exec_error = 0;
  ssize_t got = 0;
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail("Failed to run launcher " + command.program + ": " + std::strerror(exec_error));
  }
  return pid;
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string("waiting for the launcher failed: ") + std::strerror(errno));
  }
  return status;
}

}  // namespace

Result<LaunchCommand> launch_command(const LauncherSettings& settings, const std::string& target,
                                     const std::optional<std::string>& with) {
  if (target.empty()) return fail("nothing to open");
  if (with && !is_application_name(*with)) return fail("Unknown application: " + *with);
  LaunchCommand command;
  if (settings.platform == Platform::MacOS) {
    command.program = kMacOpen;
    if (with) command.args = {"-a", *with};
    command.args.push_back("--");
    command.args.push_back(target);
  } else {
    auto prepared = linux_target(target);
    if (!prepared) return fail(prepared.error());
    if (with) {
      auto entry = settings.find_desktop_entry ? settings.find_desktop_entry(*with) : std::nullopt;
      if (!entry) return fail("Unknown application: " + *with);
      command.program = kGio;
      command.args = {"launch", entry->string(), *prepared};
    } else {
      command.program = kXdgOpen;
      command.args = {*prepared};
    }
  }
  if (settings.program_override) command.program = *settings.program_override;
  return command;
}

Status run_and_wait(const LaunchCommand& command) {
  auto pid = spawn(command);
  if (!pid) return fail(pid.error());
  auto status = wait_for(*pid);
  if (!status) return fail(status.error());
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
  std::ostringstream text;
  text << "Launcher " << command.program << " failed with ";
  if (WIFEXITED(*status)) {
    text << "exit status " << WEXITSTATUS(*status);
  } else {
    text << "signal " << WTERMSIG(*status);
  }
  return fail(text.str());
}

Status run_detached(const LaunchCommand& command) {
  auto pid = spawn(command);
  if (!pid) return fail(pid.error());
  // xdg-open can wait for the browser it starts; the caller must not.
  std::thread([pid = *pid] { (void)wait_for(pid); }).detach();
  return {};
}

std::optional<std::filesystem::path> find_installed_desktop_entry(const std::string& id) {
  if (!is_application_name(id) || id.find(' ') != std::string::npos) return std::nullopt;
  const std::string file = id.size() > 8 && id.ends_with(".desktop") ? id : id + ".desktop";
  std::vector<fs::path> roots;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && fs::path(data_home).is_absolute()) {
    roots.emplace_back(data_home);
  } else if (auto home = home_directory(PathEnvironment::current())) {
    roots.push_back(*home / ".local/share");
  }
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
  std::stringstream stream(dirs);
  for (std::string dir; std::getline(stream, dir, ':');) {
    if (fs::path(dir).is_absolute()) roots.emplace_back(dir);
  }
  for (const auto& root : roots) {
    std::error_code ec;
    fs::path candidate = root / "applications" / file;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace corvane::opener
