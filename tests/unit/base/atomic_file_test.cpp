#include "base/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace corvane {
namespace {
namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-atomic-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(AtomicFile, WritesContentWithRequestedModeAndLeavesNoTemporaryFile) {
  mode_t old_mask = ::umask(022);
  auto target = dir_ / ".cookies";
  ASSERT_TRUE(write_file_atomically(target, "secret", 0600));
  EXPECT_EQ(mode_of(target), 0600u);
  ASSERT_TRUE(write_file_atomically(dir_ / "state.json", "{}", 0666));
  EXPECT_EQ(mode_of(dir_ / "state.json"), 0644u);  // the umask still applies
  ::umask(old_mask);
  EXPECT_EQ(*read_file(target), "secret");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);
}

TEST_F(AtomicFile, ReplacesWholeFile) {
  auto target = dir_ / "f";
  ASSERT_TRUE(write_file_atomically(target, std::string(4096, 'a'), 0644));
  ASSERT_TRUE(write_file_atomically(target, "b", 0644));
  EXPECT_EQ(*read_file(target), "b");
}

TEST_F(AtomicFile, ReaderNeverSeesAPartialFile) {
  auto target = dir_ / "f";
  const std::string a(256 * 1024, 'a');
  const std::string b(300 * 1024, 'b');
  ASSERT_TRUE(write_file_atomically(target, a, 0644));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto content = read_file(target);
      if (content && *content != a && *content != b) ++torn;
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(write_file_atomically(target, i % 2 ? a : b, 0644));
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(AtomicFile, FailsWithReadableMessageWhenDirectoryIsMissing) {
  auto result = write_file_atomically(dir_ / "missing" / "f", "x", 0644);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("missing"), std::string::npos);
  EXPECT_FALSE(read_file(dir_ / "nope"));
}

}  // namespace
}  // namespace corvane
