#pragma once
// The cookie store as the HTTP client sees it, kept in the file ".cookies". Every change a
// response makes is written in the background; `flush` writes and waits (application
// exit). The file holds session secrets: it is created 0600 and replaced as a whole,
// atomically, so a crash mid-write leaves the previous content intact.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "net/http.h"
#include "services/http_fetch/cookie_store.h"

namespace corvane::http_fetch {

inline constexpr const char* kCookieFileName = ".cookies";

class CookieJarFile final : public net::CookieJar {
 public:
  using Clock = std::function<Time()>;

  // Creates `directory` with its parents, removes the temporary files that writers which
  // have ended left of the cookie file, opens (creating when missing) the cookie file in
  // it and loads the store from it. A file that is empty or not a cookie list gives an
  // empty store. Fails when the directory or the file cannot be created or opened.
  static Result<std::shared_ptr<CookieJarFile>> open(const std::filesystem::path& directory,
                                                     Clock clock = {});

  CookieJarFile(std::filesystem::path file, Clock clock);
  ~CookieJarFile() override;
  CookieJarFile(const CookieJarFile&) = delete;
  CookieJarFile& operator=(const CookieJarFile&) = delete;

  std::string cookies_for(const std::string& url) override;
  void store(const std::string& url, const std::vector<std::string>& set_cookie_lines) override;

  // Writes the whole store now; returns once the file has been replaced.
  Status flush();

  const std::filesystem::path& file() const { return file_; }

 private:
  void load(std::string_view text);
  void run_writer();

  const std::filesystem::path file_;
  const Clock clock_;
  CookieStore store_;

  // Held across one snapshot-and-write, so that writes land in the order their snapshots
  // were taken.
  std::mutex write_mutex_;

  std::mutex pending_mutex_;
  std::condition_variable pending_changed_;
  bool write_pending_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace corvane::http_fetch
