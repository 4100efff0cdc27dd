/*
 * Works out the per-user configuration, cache and data folders of an application. The process's
 * surroundings are first gathered into a PathEnvironment; the choice of folder then depends only
 * on that value, the platform and the identifier. A root folder is picked by kind and platform,
 * and the identifier is appended to it. When no home can be found and no XDG variable supplies the
 * root, the result is nullopt. The folders are only named here, not created.
 */
#include "base/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace corvane {
namespace fs = std::filesystem;

namespace {

// A variable set to the empty string comes back as an empty string, not nullopt, so the callers
// check for emptiness themselves.
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// XDG variables count only when they hold an absolute path.
std::optional<fs::path> xdg_root(const std::optional<std::string>& value) {
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> linux_root(const std::optional<std::string>& xdg, const PathEnvironment& env,
                                   const fs::path& fallback_below_home) {
  // A usable XDG value wins without a home being needed. Otherwise, with home "/home/ana" and
  // fallback ".config", the result is "/home/ana/.config".
  if (auto root = xdg_root(xdg)) return root;
  auto home = home_directory(env);
  if (!home) return std::nullopt;
  return *home / fallback_below_home;
}

}  // namespace

Platform build_platform() {
#ifdef __APPLE__
  return Platform::MacOS;
#else
  return Platform::Linux;
#endif
}

PathEnvironment PathEnvironment::current() {
  PathEnvironment env;
  env.home = env_value("HOME");
  env.xdg_config_home = env_value("XDG_CONFIG_HOME");
  env.xdg_cache_home = env_value("XDG_CACHE_HOME");
  env.xdg_data_home = env_value("XDG_DATA_HOME");
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, leaving found null. pw_dir points into
  // buffer, so it is copied before the buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    env.passwd_home = std::string(found->pw_dir);
  }
  return env;
}

std::optional<fs::path> home_directory(const PathEnvironment& env) {
  // HOME goes before the password database; an empty HOME counts as unset.
  if (env.home && !env.home->empty()) return fs::path(*env.home);
  if (env.passwd_home && !env.passwd_home->empty()) return fs::path(*env.passwd_home);
  return std::nullopt;
}

std::optional<fs::path> xdg_config_root(const PathEnvironment& env) {
  return linux_root(env.xdg_config_home, env, ".config");
}

namespace {

enum class Kind { Config, Cache, Data };

// macOS keeps configuration and data under Application Support and caches under Caches;
// Linux follows the XDG base directories.
std::optional<fs::path> user_root(Kind kind, Platform platform, const PathEnvironment& env) {
  if (platform == Platform::MacOS) {
    auto home = home_directory(env);
    if (!home) return std::nullopt;
    // Configuration and data share one folder here, so their file names must not clash. The XDG
    // variables play no part on this platform.
    return *home / "Library" / (kind == Kind::Cache ? "Caches" : "Application Support");
  }
  switch (kind) {
    case Kind::Config:
      return xdg_config_root(env);
    case Kind::Cache:
      return linux_root(env.xdg_cache_home, env, ".cache");
    case Kind::Data:
      return linux_root(env.xdg_data_home, env, fs::path(".local") / "share");
  }
  return std::nullopt;
}

std::optional<fs::path> app_directory(Kind kind, Platform platform, const PathEnvironment& env,
                                      const std::string& identifier) {
  auto root = user_root(kind, platform, env);
  if (!root) return std::nullopt;
  // The identifier must be a relative name, because appending an absolute path with "/" would
  // replace the root.
  return *root / identifier;
}

}  // namespace

std::optional<fs::path> config_directory(Platform platform, const PathEnvironment& env,
                                         const std::string& identifier) {
  return app_directory(Kind::Config, platform, env, identifier);
}

std::optional<fs::path> cache_directory(Platform platform, const PathEnvironment& env,
                                        const std::string& identifier) {
  return app_directory(Kind::Cache, platform, env, identifier);
}

std::optional<fs::path> data_directory(Platform platform, const PathEnvironment& env,
                                       const std::string& identifier) {
  return app_directory(Kind::Data, platform, env, identifier);
}

std::optional<fs::path> config_directory(const std::string& identifier) {
  // The environment is read afresh on each call, so a later change to HOME or an XDG variable
  // changes the answer.
  return config_directory(build_platform(), PathEnvironment::current(), identifier);
}

std::optional<fs::path> cache_directory(const std::string& identifier) {
  return cache_directory(build_platform(), PathEnvironment::current(), identifier);
}

std::optional<fs::path> data_directory(const std::string& identifier) {
  return data_directory(build_platform(), PathEnvironment::current(), identifier);
}

}  // namespace corvane
