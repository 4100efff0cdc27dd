#pragma once
// A fresh folder for one test (or one test process), removed with everything in it when
// the object goes, so that a failing test leaves nothing behind either.

#include <filesystem>
#include <string>

namespace corvane::testing {

class ScratchDir {
 public:
  // "<parent>/<prefix>-XXXXXX".
  explicit ScratchDir(const std::string& prefix = "corvane-test",
                      const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::testing
