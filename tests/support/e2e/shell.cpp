/*
 * Prepares a profile's folders and launches the shell in an environment built from them.
 * ShellProfile must exist first, since the Shell constructor reads its paths into the environment
 * variables, picks unused output file names and hands everything to Process::start. The output is
 * read back from those files, so it can be looked at while the shell runs and after it has ended.
 */
#include "e2e/shell.h"

#include <fstream>
#include <sstream>

namespace corvane::e2e {
namespace {

// A file that cannot be opened gives an empty string.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

ShellProfile::ShellProfile() : ShellProfile(std::filesystem::path()) {}

ShellProfile::ShellProfile(std::filesystem::path home)
    : dir_("corvane-profile"), home_(home.empty() ? dir_.path() / "home" : std::move(home)) {
  for (const auto& d : {config_home(), cache_home(), data_home(), runtime_dir()})
    std::filesystem::create_directories(d);
  // The XDG rules ask for a runtime folder that only its owner can access.
  std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
}

void ShellProfile::mark_first_run_done() const {
  // The constructor creates only the folder above this one.
  std::filesystem::create_directories(config_dir());
  std::ofstream(config_dir() / ".first-run-done") << "1";
}

Shell::Shell(const ShellSetup& setup, const ShellProfile& profile, const ShellOptions& options,
             const std::filesystem::path& output_dir) {
  std::filesystem::create_directories(output_dir);
  // Several launches in one test keep apart: shell-1, shell-2, ...
  int n = 1;
  while (std::filesystem::exists(output_dir / ("shell-" + std::to_string(n) + ".stderr"))) ++n;
  stdout_path_ = output_dir / ("shell-" + std::to_string(n) + ".stdout");
  stderr_path_ = output_dir / ("shell-" + std::to_string(n) + ".stderr");
  // Creating the file claims the number at once: with shell-1.stderr present, the next launch
  // takes 2.
  std::ofstream(stderr_path_).close();

  ProcessOptions p;
  p.argv = options.command.empty() ? std::vector<std::string>{setup.binary.string()} : options.command;
  p.stdout_path = stdout_path_;
  p.stderr_path = stderr_path_;
  p.env = {
      {"HOME", profile.home().string()},
      {"XDG_CONFIG_HOME", profile.config_home().string()},
      {"XDG_CACHE_HOME", profile.cache_home().string()},
      {"XDG_DATA_HOME", profile.data_home().string()},
      {"XDG_RUNTIME_DIR", profile.runtime_dir().string()},
      {"CORVANE_TEST_PROXY", setup.proxy_url},
      {"CORVANE_TEST_CA_FILE", setup.ca_file.string()},
      // The native HTTP client honours these, so nothing it does leaves the machine either.
      {"http_proxy", setup.proxy_url},
      {"https_proxy", setup.proxy_url},
      {"HTTPS_PROXY", setup.proxy_url},
  };
  // Keeps values from the tester's own session out; an inherited no_proxy, for example, would let
  // hosts bypass the proxy. Process::start removes these before it applies p.env, so the ones set
  // below still reach the shell.
  p.env_unset = {"CORVANE_TEST_MAIN_URL",
                 "CORVANE_TEST_NO_MAIN_WINDOW",
                 "CORVANE_TEST_LAUNCHER",
                 "CORVANE_TEST_BUNDLE_DIR",
                 "WEX_UPDATE_FEED",
                 "no_proxy",
                 "NO_PROXY",
                 "ALL_PROXY",
                 "all_proxy"};
  if (options.main_url) p.env["CORVANE_TEST_MAIN_URL"] = *options.main_url;
  if (options.no_main_window) p.env["CORVANE_TEST_NO_MAIN_WINDOW"] = "1";
  if (options.launcher) p.env["CORVANE_TEST_LAUNCHER"] = options.launcher->string();
  if (options.bundle_dir) p.env["CORVANE_TEST_BUNDLE_DIR"] = options.bundle_dir->string();
  // Applied last, so a test can override any variable set above.
  for (const auto& [name, value] : options.env) p.env[name] = value;
  process_ = Process::start(p);
}

std::string Shell::stdout_text() const { return read_all(stdout_path_); }
std::string Shell::stderr_text() const { return read_all(stderr_path_); }

}  // namespace corvane::e2e
