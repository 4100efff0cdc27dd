#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/file_descriptor.h"
#include "base/file_mask.h"

namespace corvane {
namespace fs = std::filesystem;

namespace {

Error system_error(const std::string& what, const fs::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
}

Status write_all(int fd, std::string_view content, const fs::path& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("cannot write", path, errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Status write_file_atomically(const fs::path& target, std::string_view content, mode_t mode) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkstemp(pattern.data()));
  if (fd.get() < 0) return fail(system_error("cannot create a temporary file for", target, errno));
  const fs::path temp(pattern);
  auto discard = [&](Error e) {
    ::unlink(temp.c_str());
    return fail(std::move(e));
  };
  // mkstemp creates 0600; apply the requested bits through the umask like open(2) would.
  if (::fchmod(fd.get(), mode & ~current_file_mask()) != 0)
    return discard(system_error("cannot set mode of", temp, errno));
  if (auto written = write_all(fd.get(), content, temp); !written) return discard(written.error());
  if (::fsync(fd.get()) != 0) return discard(system_error("cannot sync", temp, errno));
  if (::close(fd.release()) != 0) return discard(system_error("cannot close", temp, errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) return discard(system_error("cannot replace", target, errno));
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(system_error("cannot open", path, errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail(system_error("cannot read", path, errno));
  return buffer.str();
}

}  // namespace corvane
