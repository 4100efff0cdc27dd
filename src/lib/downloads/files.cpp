#include "lib/downloads/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/file_mask.h"
#include "lib/downloads/names.h"
#include "lib/downloads/policy.h"

namespace corvane::downloads {

namespace fs = std::filesystem;

namespace {

// Enough numbered names for any folder; past it the download fails instead of looping.
constexpr unsigned kMaxNumberedNames = 10000;
// The random part of a partial file's name, and the letters it is made of.
constexpr size_t kTokenLength = 8;
constexpr std::string_view kTokenCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kPartialSuffix = ".part";

std::string random_token() {
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, kTokenCharacters.size() - 1);
  std::string token;
  for (size_t i = 0; i < kTokenLength; ++i) token += kTokenCharacters[pick(device)];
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
    fs::path partial =
        folder / ("." + std::string(name) + "." + random_token() + std::string(kPartialSuffix));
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

bool is_partial_download_name(std::string_view file_name) {
  // "." name "." token ".part", with a name of at least one character.
  if (file_name.size() < 2 + 1 + kTokenLength + kPartialSuffix.size()) return false;
  if (!file_name.starts_with('.') || file_name[1] == '.' || !file_name.ends_with(kPartialSuffix))
    return false;
  file_name.remove_suffix(kPartialSuffix.size());
  const std::string_view token = file_name.substr(file_name.size() - kTokenLength);
  if (token.find_first_not_of(kTokenCharacters) != std::string_view::npos) return false;
  return file_name[file_name.size() - kTokenLength - 1] == '.';
}

size_t remove_stale_partial_downloads(const fs::path& folder, std::chrono::system_clock::time_point now) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  size_t removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_partial_download_name(name)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto written = std::chrono::system_clock::from_time_t(st.st_mtime);
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - written);
    if (is_stale_partial_download(name, S_ISREG(st.st_mode), age) &&
        unlinkat(dirfd(dir), entry->d_name, 0) == 0)
      ++removed;
  }
  closedir(dir);
  return removed;
}

Result<uint64_t> free_space(const fs::path& folder) {
  fs::path existing = folder;
  while (!existing.empty() && !exists_no_follow(existing) && existing != existing.parent_path())
    existing = existing.parent_path();
  struct statvfs info {};
  if (statvfs(existing.c_str(), &info) != 0)
    return fail("cannot tell the free space in " + folder.string() + ": " + std::strerror(errno));
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace corvane::downloads
