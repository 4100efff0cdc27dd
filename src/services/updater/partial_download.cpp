/*
 * Keeps the received part of a package download on disk as a pair of files, one for the bytes and
 * one for the server's validator. open picks the file names and clears other packages' partials;
 * kept then reads the pair back. The caller next chooses restart for a new body or resume to go on
 * after the kept bytes, and only then does append write anything. Any failure to write ends in
 * discard, which removes both files, while the download itself can carry on in memory. The two
 * free functions read the response headers that decide whether a resume is possible.
 */
#include "services/updater/partial_download.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/ascii.h"

namespace corvane::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPrefix = ".update-";
constexpr std::string_view kDataSuffix = ".partial";
constexpr std::string_view kValidatorSuffix = ".validator";
constexpr mode_t kMode = 0600;

// A short, stable name for a package: 128 bits of BLAKE2b over its URL and signature.
std::string package_stem(std::string_view url, std::string_view signature) {
  std::string input(url);
  // The zero byte separates the two parts, so that "ab" with "c" and "a" with "bc" do not hash the
  // same input.
  input += '\0';
  input += signature;
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(input.data()),
                     input.size(), nullptr, 0);
  // Two hex digits for each of the 16 bytes, plus the terminating zero: 33 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(kPrefix) + hex;
}

// Both the prefix and a known suffix are required, because open deletes what matches; other files
// in the directory are left alone.
bool is_partial_file(const std::string& name) {
  return name.starts_with(kPrefix) && (name.ends_with(kDataSuffix) || name.ends_with(kValidatorSuffix));
}

// The whole content of one of our own regular files; nullopt for anything else.
std::optional<std::string> read_own_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info {};
  // The checks use the open descriptor, so they hold for the very file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    content.emplace();
    char buffer[64 << 10];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // A read error drops what was gathered, so a shortened content is never returned as the
        // whole.
        content.reset();
        break;
      }
      if (got == 0) break;
      content->append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return content;
}

int open_for_writing(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, kMode);
  // The mode given to open is narrowed by the umask and ignored for an existing file; this sets it
  // in both cases.
  if (fd >= 0) ::fchmod(fd, kMode);
  return fd;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero progress counts as failure, or the loop could run forever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string_view trim(std::string_view text) { return ascii::trim(text, " "); }

}  // namespace

std::optional<PartialDownload> PartialDownload::open(const fs::path& directory, std::string_view url,
                                                     std::string_view signature) {
  std::error_code error;
  fs::create_directories(directory, error);
  // symlink_status does not follow links, so a directory path that is itself a symbolic link is
  // refused.
  if (error || !fs::is_directory(fs::symlink_status(directory, error))) return std::nullopt;
  const std::string stem = package_stem(url, signature);
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    // The dot ends the stem, so this package's own two files are spared.
    if (is_partial_file(name) && !name.starts_with(stem + ".")) fs::remove(entry.path(), error);
  }
  return PartialDownload(directory / (stem + std::string(kDataSuffix)),
                         directory / (stem + std::string(kValidatorSuffix)));
}

// The source gives up its descriptor; otherwise both destructors would close the same number.
PartialDownload::PartialDownload(PartialDownload&& other) noexcept
    : data_(std::move(other.data_)),
      validator_(std::move(other.validator_)),
      fd_(std::exchange(other.fd_, -1)) {}

PartialDownload::~PartialDownload() { close(); }

void PartialDownload::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<PartialDownload::Kept> PartialDownload::kept() const {
  auto validator = read_own_file(validator_);
  auto bytes = read_own_file(data_);
  // Either file alone is useless: bytes without a validator cannot be checked by the server, and a
  // validator without bytes leaves nothing to continue.
  if (!validator || !bytes || validator->empty() || bytes->empty()) return std::nullopt;
  // It goes back into a request header: one line of visible text only.
  for (char c : *validator)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  return Kept{std::move(*bytes), std::move(*validator)};
}

void PartialDownload::restart(const std::string& validator) {
  discard();
  if (validator.empty()) return;
  // The validator is written and closed before the data file is opened, so an interruption in
  // between leaves no bytes without their validator.
  int fd = open_for_writing(validator_, O_TRUNC);
  const bool recorded = fd >= 0 && write_all(fd, validator);
  if (fd >= 0) ::close(fd);
  if (recorded) fd_ = open_for_writing(data_, O_TRUNC);
  // discard set the descriptor to -1 above, so it is still negative if either file failed, and a
  // half-made pair is removed.
  if (fd_ < 0) discard();
}

void PartialDownload::resume() {
  close();
  // Append mode puts the next byte right after the kept ones; the validator file stays as it is.
  fd_ = open_for_writing(data_, O_APPEND);
  if (fd_ < 0) discard();
}

void PartialDownload::append(std::string_view bytes) {
  // Without an open file this does nothing, so callers need not know whether keeping has stopped.
  if (fd_ >= 0 && !write_all(fd_, bytes)) discard();
}

void PartialDownload::discard() {
  close();
  std::error_code ignored;
  fs::remove(data_, ignored);
  fs::remove(validator_, ignored);
}

std::string range_validator(const net::ResponseHead& head) {
  // If-Range needs a strong validator, and "W/" marks a weak one.
  if (auto etag = head.header("etag"); etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
  return head.header("last-modified").value_or("");
}

std::optional<uint64_t> content_range_start(std::string_view value) {
  value = trim(value);
  if (!value.starts_with("bytes ")) return std::nullopt;
  value = trim(value.substr(6));
  uint64_t start = 0;
  size_t digits = 0;
  for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
    // Below this bound, start * 10 + 9 still fits in 64 bits, so the next step cannot wrap.
    if (start > (UINT64_MAX - 9) / 10) return std::nullopt;
    start = start * 10 + static_cast<uint64_t>(value[digits] - '0');
  }
  if (digits == 0 || digits >= value.size() || value[digits] != '-') return std::nullopt;
  return start;
}

}  // namespace corvane::updater
