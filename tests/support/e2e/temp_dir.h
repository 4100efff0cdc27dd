#pragma once
// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when the object
// goes; `keep()` leaves it for a post-mortem.

#include <filesystem>
#include <string>

namespace corvane::e2e {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "corvane-e2e");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace corvane::e2e
