#include "lib/download_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/file_mask.h"
#include "lib/download_names.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Enough numbered names for any folder; past it the download fails instead of looping.
constexpr unsigned kMaxNumberedNames = 10000;

std::string random_token() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string token;
  for (int i = 0; i < 8; ++i) token += kChars[pick(device)];
  return token;
}

bool exists_no_follow(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Moves `from` to `to` unless `to` exists; 0 or the errno. The one-step move where the
// system and file system have it, else a hard link (which fails on an existing name too)
// and the removal of the old name.
int move_without_replacing(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#elif defined(__APPLE__)
  if (renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return errno;
#endif
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

Result<fs::path> partial_download_path(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::create_directories(folder, ec)) ::chmod(folder.c_str(), 0777 & ~user_file_mask());
  if (ec) return fail("cannot create the folder " + folder.string() + ": " + ec.message());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path partial = folder / ("." + std::string(name) + "." + random_token() + ".part");
    if (!exists_no_follow(partial)) return partial;
  }
  return fail("no free name for a partial file in " + folder.string());
}

Result<fs::path> keep_download(const fs::path& partial, const fs::path& folder, std::string_view name) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const fs::path target = folder / numbered_name(name, n);
    const int error = move_without_replacing(partial, target);
    if (error == 0) {
      // The engine wrote it under the shell's private mask; a saved file is the user's
      // like any other.
      ::chmod(target.c_str(), 0666 & ~user_file_mask());
      return target;
    }
    if (error != EEXIST) {
      return fail("cannot save " + target.string() + ": " + std::strerror(error));
    }
  }
  return fail("no free name for " + std::string(name) + " in " + folder.string());
}

void discard_partial_download(const fs::path& partial) { unlink(partial.c_str()); }

}  // namespace corvane
