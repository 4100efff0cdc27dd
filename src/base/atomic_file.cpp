/*
 * Replaces a file's content in one step and clears up after writers that died before finishing.
 * The new content goes to a temporary file beside the target, which takes the target's name only
 * once its bytes and mode are complete. The writer's pid is part of the temporary name; the
 * cleanup reads it back from there and removes a file only if that process is gone. Building and
 * parsing that name must therefore change together.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/file_descriptor.h"
#include "base/file_mask.h"

namespace corvane {
namespace fs = std::filesystem;

namespace {

// The error number is a parameter, so the caller reads errno before a later call, such as the
// unlink in discard, can change it.
Error system_error(const std::string& what, const fs::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
}

Status write_all(int fd, std::string_view content, const fs::path& path) {
  // write(2) may take only part of the buffer, so the loop drops what was taken and goes on with
  // the rest; a call interrupted by a signal is repeated.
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

constexpr size_t kRandomSuffixLength = 6;  // mkstemp's "XXXXXX"

std::string temporary_prefix(std::string_view target_name, pid_t writer) {
  return "." + std::string(target_name) + "." + std::to_string(writer) + ".";
}

// Signal 0 delivers nothing and only tests that the process exists. EPERM means it exists but
// belongs to another user. A pid that has since been reused counts as running, so the file is
// kept.
bool process_is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::optional<pid_t> temporary_file_writer(std::string_view file_name, std::string_view target_name) {
  const std::string head = "." + std::string(target_name) + ".";
  // The 2 stands for at least one pid digit and the dot after it.
  if (!file_name.starts_with(head) || file_name.size() < head.size() + kRandomSuffixLength + 2)
    return std::nullopt;
  // For target "state.json", ".state.json.4321.aB3xYz" has a 12-character head and 6 random
  // characters, which leaves "4321." here and "4321" as the digits.
  const std::string_view rest =
      file_name.substr(head.size(), file_name.size() - head.size() - kRandomSuffixLength);
  const std::string_view digits = rest.substr(0, rest.size() - 1);
  // Nine digits at most keep the number within a 32-bit pid_t. Refusing a leading zero also rules
  // out pid 0, which kill() would take as the caller's own process group.
  if (rest.back() != '.' || digits.empty() || digits.size() > 9 || digits.front() == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(std::string(digits)));
}

size_t remove_abandoned_temporary_files(const fs::path& target) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const std::string target_name = target.filename().string();
  size_t removed = 0;
  std::error_code error;
  // A directory that cannot be opened gives an empty iteration, so the result is 0.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const auto writer = temporary_file_writer(entry.path().filename().string(), target_name);
    if (!writer || process_is_running(*writer)) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

Status write_file_atomically(const fs::path& target, std::string_view content, mode_t mode) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern = (dir / temporary_prefix(target.filename().string(), ::getpid())).string() + "XXXXXX";
  // mkstemp writes the chosen name into the pattern, which is why temp is built from it
  // afterwards.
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
  // release() gives up ownership first, so the destructor does not close the same descriptor
  // again.
  if (::close(fd.release()) != 0) return discard(system_error("cannot close", temp, errno));
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return discard(system_error("cannot replace", target, errno));
  // The rename itself lasts through a crash only once the directory is synced. A failure here is
  // not reported, since the target already has its new content.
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
