#include "base/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/file_descriptor.h"

namespace corvane {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kOwnerOnly = 0700;
// Deeper than any folder the engine makes; a limit keeps a hostile tree from using up
// the process's file descriptors.
constexpr int kMaxDepth = 32;

Error system_error(const std::string& what, const fs::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
}

// Drops the group and other bits (and set-id and sticky bits) of an open file or folder.
Status drop_shared_bits(int fd, const struct stat& info, const fs::path& path) {
  if ((info.st_mode & ~kOwnerOnly & 07777) == 0) return {};
  if (::fchmod(fd, info.st_mode & kOwnerOnly) != 0)
    return fail(system_error("cannot make private", path, errno));
  return {};
}

// Opens `name` inside `parent` without following a link, and checks that it is still the
// entry that was looked at.
int open_entry(int parent, const char* name, const struct stat& seen, int flags) {
  int fd = ::openat(parent, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void keep_first(Status& first, Status next) {
  if (first && !next) first = std::move(next);
}

// Tightens everything inside the open folder `dir`. Entries that vanish or cannot be
// opened are left; the first failure to change a mode is reported.
Status tighten_inside(int dir, const struct stat& dir_info, const fs::path& path, int depth) {
  Status result;
  if (depth > kMaxDepth) return result;
  int listing_fd = ::dup(dir);
  if (listing_fd < 0) return fail(system_error("cannot list", path, errno));
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return fail(system_error("cannot list", path, errno));
  }
  const uid_t owner = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (info.st_uid != owner || info.st_dev != dir_info.st_dev) continue;
    const fs::path child = path / name;
    if (S_ISDIR(info.st_mode)) {
      FileDescriptor fd(open_entry(dir, name, info, O_RDONLY | O_DIRECTORY));
      if (fd.get() < 0) continue;
      keep_first(result, drop_shared_bits(fd.get(), info, child));
      keep_first(result, tighten_inside(fd.get(), info, child, depth + 1));
    } else if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
      FileDescriptor fd(open_entry(dir, name, info, O_RDONLY | O_NONBLOCK));
      if (fd.get() < 0) continue;
      keep_first(result, drop_shared_bits(fd.get(), info, child));
    }
  }
  ::closedir(listing);
  return result;
}

// Creates the folders of `directory` that do not exist yet, each 0700.
void create_missing(const fs::path& directory) {
  fs::path prefix;
  for (const auto& part : directory) {
    prefix /= part;
    if (prefix == prefix.root_path()) continue;
    ::mkdir(prefix.c_str(), kOwnerOnly);
  }
}

}  // namespace

Status make_private_directory(const fs::path& directory) {
  create_missing(directory);
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    struct stat info {};
    if (::lstat(directory.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      return fail(directory.string() +
                  " is a symbolic link; its modes and what it points to are left as they are");
    }
    return fail(system_error("cannot open the folder", directory, err));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(system_error("cannot read the mode of", directory, errno));
  Status result = drop_shared_bits(fd.get(), info, directory);
  keep_first(result, tighten_inside(fd.get(), info, directory, 0));
  return result;
}

}  // namespace corvane
