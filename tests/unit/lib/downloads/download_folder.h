#pragma once
// A scratch download folder for the tests of download files and their handling, with the
// few file helpers they share.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "lib/downloads/files.h"
#include "scratch_dir.h"

namespace corvane::downloads {

namespace fs = std::filesystem;

// The file's bytes; "" when it cannot be read.
inline std::string read_all(const fs::path& path) { return read_file(path).value_or(""); }

inline void write_all(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadFiles : public ::testing::Test {
 protected:
  fs::path folder() const { return root_ / "Downloads"; }

  // What the engine does with a partial path: creates it exclusively and writes it.
  fs::path write_partial(const std::string& name, const std::string& content) {
    auto partial = partial_download_path(folder(), name);
    EXPECT_TRUE(partial) << partial.error().message;
    std::ofstream(*partial, std::ios::binary) << content;
    return *partial;
  }

  corvane::testing::ScratchDir scratch_{"corvane-downloads"};
  const fs::path root_ = scratch_.path();
};

}  // namespace corvane::downloads
