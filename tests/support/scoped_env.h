#pragma once
// Sets (or, with nullptr, unsets) an environment variable for a scope and puts the old
// value back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace corvane::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Clears every proxy environment variable for a scope.
class NoProxyEnv {
 public:
  NoProxyEnv()
      : cleared_{{"http_proxy", nullptr}, {"https_proxy", nullptr}, {"all_proxy", nullptr},
                 {"no_proxy", nullptr},   {"HTTP_PROXY", nullptr},  {"HTTPS_PROXY", nullptr},
                 {"ALL_PROXY", nullptr},  {"NO_PROXY", nullptr}} {}

 private:
  ScopedEnv cleared_[8];
};

}  // namespace corvane::testing
