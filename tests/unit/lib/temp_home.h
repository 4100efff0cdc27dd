/*
 * Redirects the process's home and configuration lookups for the lifetime of one object. The
 * constructor makes a unique folder and saves each old variable through set before changing it;
 * the destructor puts them back and deletes the folder. The environment belongs to the whole
 * process, so two such objects must not overlap on different threads.
 */
#pragma once
// A throw-away home for one test: HOME and the XDG variables point into a fresh folder,
// restored afterwards.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

class TempHome {
 public:
  TempHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-lib-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer. Only the root is
    // created, not the subfolders.
    root_ = mkdtemp(tmpl.data());
    set("HOME", root_ / "home");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_CACHE_HOME", root_ / "cache");
    set("XDG_DATA_HOME", root_ / "data");
  }
  ~TempHome() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The shell's configuration directory under this home.
  std::filesystem::path config_dir() const { return root_ / "config" / "com.corvane.desktop"; }

 private:
  void set(const std::string& name, const std::filesystem::path& value) {
    const char* old = std::getenv(name.c_str());
    // nullopt records an unset variable, which is later unset again rather than left empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace corvane::testing
