#include "services/opener/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

class DevNullSpawn {
 public:
  DevNullSpawn() {
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    for (int fd = 0; ok_ && fd <= 2; ++fd) {
      ok_ = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }
  }
  ~DevNullSpawn() { posix_spawn_file_actions_destroy(&actions_); }
  DevNullSpawn(const DevNullSpawn&) = delete;
  DevNullSpawn& operator=(const DevNullSpawn&) = delete;

  Result<pid_t> spawn(const LaunchCommand& command) {
    if (!ok_) return fail("Failed to prepare the launcher " + command.program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = 0;
    // The browser or mail program xdg-open may start lives on as the user's own program.
    with_user_file_mask(
        [&] { rc = posix_spawnp(&pid, command.program.c_str(), &actions_, nullptr, argv.data(), environ); });
    if (rc != 0) return fail("Failed to run launcher " + command.program + ": " + std::strerror(rc));
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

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
  DevNullSpawn spawner;
  auto pid = spawner.spawn(command);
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
  DevNullSpawn spawner;
  auto pid = spawner.spawn(command);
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
