/*
 * Creates a uniquely named directory and deletes it on destruction unless it is kept.
 */
#include "e2e/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace corvane::e2e {

TempDir::TempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  // mkdtemp replaces the six X characters in place, so afterwards pattern is the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  if (keep_) return;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace corvane::e2e
