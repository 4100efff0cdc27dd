#pragma once
// Where per-user state lives. The rules differ between macOS and Linux; both sets are
// compiled everywhere so that tests can exercise either.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

enum class Platform { MacOS, Linux };

// The platform this binary was built for.
Platform build_platform();

// The environment as far as the directory rules read it. Tests pass their own.
struct PathEnvironment {
  std::optional<std::string> home;             // $HOME
  std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
  std::optional<std::string> xdg_cache_home;   // $XDG_CACHE_HOME
  std::optional<std::string> xdg_data_home;    // $XDG_DATA_HOME
  std::optional<std::string> passwd_home;      // the home recorded in the user database

  static PathEnvironment current();
};

// HOME when set and not empty, else the user database's entry.
std::optional<std::filesystem::path> home_directory(const PathEnvironment& env);

// $XDG_CONFIG_HOME or ~/.config: where the user's desktop settings (user-dirs.dirs) live.
std::optional<std::filesystem::path> xdg_config_root(const PathEnvironment& env);

// <config root>/<identifier>: the folder of ".first-run-done" and ".window-state.json".
std::optional<std::filesystem::path> config_directory(Platform platform, const PathEnvironment& env,
                                                      const std::string& identifier);

// <cache root>/<identifier>: the folder of ".cookies" and the engine's cache.
std::optional<std::filesystem::path> cache_directory(Platform platform, const PathEnvironment& env,
                                                     const std::string& identifier);

// <data root>/<identifier>: the web engine's persistent website data.
std::optional<std::filesystem::path> data_directory(Platform platform, const PathEnvironment& env,
                                                    const std::string& identifier);

// Shorthands for the running process: build platform and current environment.
std::optional<std::filesystem::path> config_directory(const std::string& identifier);
std::optional<std::filesystem::path> cache_directory(const std::string& identifier);
std::optional<std::filesystem::path> data_directory(const std::string& identifier);

}  // namespace corvane
