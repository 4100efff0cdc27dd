/*
 * Ties an in-memory cookie store to one file on disk. Opening prepares the directory and the file
 * and fills the store; after that, lookups go straight to the store, and a response that changes
 * it raises a flag that wakes a writer thread. That thread and explicit flushes share one
 * snapshot-and-write step. The flags have a mutex of their own, so marking a change does not wait
 * for the disk.
 */
#include "services/http_fetch/cookie_jar.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "url/url.h"

namespace corvane::http_fetch {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kCookieFileMode = 0600;

Time system_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

std::optional<CookieRequest> cookie_request(const std::string& address) {
  auto url = url::Url::parse(address);
  if (!url || !url->has_host()) return std::nullopt;
  std::string path = url->pathname();
  return CookieRequest{url->scheme() == "https", url->hostname(), path.empty() ? "/" : path};
}

}  // namespace

Result<std::shared_ptr<CookieJarFile>> CookieJarFile::open(const fs::path& directory, Clock clock) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) return fail("cannot create the cache directory " + directory.string() + ": " + ec.message());
  fs::path file = directory / kCookieFileName;
  // A write killed half-way leaves its temporary file, which holds session cookies; the
  // next open clears it.
  remove_abandoned_temporary_files(file);
  // Creates a missing file with the private mode and makes an unusable one fail here, not in a
  // later background write. The descriptor is not kept, because flush works by path.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kCookieFileMode);
  if (fd < 0) return fail("cannot open the cookie file " + file.string() + ": " + std::strerror(errno));
  ::close(fd);
  auto jar = std::make_shared<CookieJarFile>(file, clock ? std::move(clock) : Clock(system_now));
  // A file that cannot be read counts as empty, like one that does not parse.
  jar->load(read_file(file).value_or(""));
  return jar;
}

// The thread starts inside the initializer list and uses the mutex, the condition variable and
// both flags at once, so writer_ has to stay the last member declared.
CookieJarFile::CookieJarFile(fs::path file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)), writer_([this] { run_writer(); }) {}

CookieJarFile::~CookieJarFile() {
  {
    // Setting the flag under the mutex keeps the writer from testing it, missing the notification
    // and then sleeping for good.
    std::lock_guard lock(pending_mutex_);
    stopping_ = true;
  }
  pending_changed_.notify_all();
  writer_.join();
}

void CookieJarFile::load(std::string_view text) { store_.load_json(text, clock_()); }

std::string CookieJarFile::cookies_for(const std::string& url) {
  auto request = cookie_request(url);
  return request ? store_.cookie_header(*request, clock_()) : std::string();
}

void CookieJarFile::store(const std::string& url, const std::vector<std::string>& set_cookie_lines) {
  auto request = cookie_request(url);
  if (!request || !store_.store(*request, set_cookie_lines, clock_())) return;
  {
    std::lock_guard lock(pending_mutex_);
    write_pending_ = true;
  }
  pending_changed_.notify_all();
}

Status CookieJarFile::flush() {
  std::lock_guard lock(write_mutex_);
  return write_file_atomically(file_, store_.to_json(clock_()), kCookieFileMode);
}

void CookieJarFile::run_writer() {
  std::unique_lock lock(pending_mutex_);
  while (true) {
    pending_changed_.wait(lock, [this] { return write_pending_ || stopping_; });
    // Stopping wins over a pending write: a change not yet written then needs a flush before
    // destruction.
    if (stopping_) return;
    // Cleared before the snapshot is taken, so a change arriving during the write sets it again
    // and gets another pass. Changes that pile up meanwhile share one write.
    write_pending_ = false;
    lock.unlock();
    // A failed background write is dropped; the next change or the exit writes again.
    (void)flush();
    lock.lock();
  }
}

}  // namespace corvane::http_fetch
