/*
 * Creates a uniquely named folder on construction and deletes it with its contents on destruction.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace corvane::testing {

ScratchDir::ScratchDir(const std::string& prefix, const std::filesystem::path& parent) {
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvane::testing
