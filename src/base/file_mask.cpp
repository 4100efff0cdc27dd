#include "base/file_mask.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

namespace corvane {

namespace {

constexpr mode_t kPrivateMask = 077;

std::mutex& mask_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The mask the process started with, once it has been replaced.
std::optional<mode_t>& user_mask() {
  static std::optional<mode_t> mask;
  return mask;
}

}  // namespace

void make_created_files_private() {
  std::lock_guard lock(mask_mutex());
  const mode_t before = ::umask(kPrivateMask);
  if (!user_mask()) user_mask() = before;
}

mode_t current_file_mask() {
  std::lock_guard lock(mask_mutex());
  // While the mask is being read, a file made by another thread comes out private rather
  // than open to everyone.
  const mode_t mask = ::umask(kPrivateMask);
  ::umask(mask);
  return mask;
}

mode_t user_file_mask() {
  {
    std::lock_guard lock(mask_mutex());
    if (user_mask()) return *user_mask();
  }
  return current_file_mask();
}

}  // namespace corvane
