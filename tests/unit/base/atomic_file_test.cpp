/*
 * Exercises whole-file replacement and the cleaning up of temporary files that a writer left
 * behind. Each fixture test works in a new folder under /tmp, so counts of directory entries show
 * leftovers exactly. The name tests fix how a temporary file carries its writer's pid, and the
 * removal test relies on that to tell dead writers from living ones.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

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
  // Zeroed first, so a failed stat reads as mode 0 and not as leftover stack bytes.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(AtomicFile, WritesContentWithRequestedModeAndLeavesNoTemporaryFile) {
  // A known umask makes the results predictable: 0666 without 022 is 0644, while 0600 has no bit
  // to lose.
  mode_t old_mask = ::umask(022);
  auto target = dir_ / ".cookies";
  ASSERT_TRUE(write_file_atomically(target, "secret", 0600));
  EXPECT_EQ(mode_of(target), 0600u);
  ASSERT_TRUE(write_file_atomically(dir_ / "state.json", "{}", 0666));
  EXPECT_EQ(mode_of(dir_ / "state.json"), 0644u);  // the umask still applies
  ::umask(old_mask);
  EXPECT_EQ(*read_file(target), "secret");
  // Two targets were written, so a third entry would be a temporary file left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);
}

TEST_F(AtomicFile, ReplacesWholeFile) {
  auto target = dir_ / "f";
  // The long content goes first: overwriting in place without truncating would leave 4095 old
  // bytes after the b.
  ASSERT_TRUE(write_file_atomically(target, std::string(4096, 'a'), 0644));
  ASSERT_TRUE(write_file_atomically(target, "b", 0644));
  EXPECT_EQ(*read_file(target), "b");
}

TEST_F(AtomicFile, ReaderNeverSeesAPartialFile) {
  auto target = dir_ / "f";
  // Different letters and lengths make a mixed or cut-off read equal to neither string.
  const std::string a(256 * 1024, 'a');
  const std::string b(300 * 1024, 'b');
  ASSERT_TRUE(write_file_atomically(target, a, 0644));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto content = read_file(target);
      // A failed read is not counted as torn; the test is about partial content.
      if (content && *content != a && *content != b) ++torn;
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(write_file_atomically(target, i % 2 ? a : b, 0644));
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(AtomicFileNames, TemporaryFileNamesTheirWriter) {
  // The pid must be a plain decimal number without leading zeros, followed by a six-character
  // suffix, and the name must belong to the given target.
  const struct {
    const char* name;
    std::optional<pid_t> writer;
  } cases[] = {
      {".state.json.4242.a1B2c3", 4242},
      {".state.json.1.XXXXXX", 1},
      {".state.json.a1B2c3", std::nullopt},  // no pid (a writer that did not name itself)
      {".state.json.4242.a1B2c", std::nullopt},
      {".state.json.42x2.a1B2c3", std::nullopt},
      {".state.json.0042.a1B2c3", std::nullopt},
      {".state.json..a1B2c3", std::nullopt},
      {".state.json.12345678901.a1B2c3", std::nullopt},
      {".other.json.4242.a1B2c3", std::nullopt},
      {"state.json", std::nullopt},
      {".state.json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_file_writer(c.name, "state.json"), c.writer) << c.name;
}

// A pid that belonged to a process which has ended (and been reaped).
pid_t ended_process() {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stream flushing inherited from the test process. The wait
  // below reaps the child; until then its pid would still exist.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(AtomicFile, RemovesOnlyTemporaryFilesWhoseWriterHasEnded) {
  const auto touch = [&](const std::string& name) { std::ofstream(dir_ / name) << "x"; };
  const std::string dead = ".state.json." + std::to_string(ended_process()) + ".AbC123";
  const std::string alive = ".state.json." + std::to_string(::getpid()) + ".AbC123";
  for (const auto& name : {dead, alive, std::string(".state.json.AbC123"), std::string("state.json"),
                           std::string(".other." + std::to_string(ended_process()) + ".AbC123")}) {
    touch(name);
  }
  // A folder whose name fits the pattern, to show that it is left alone.
  fs::create_directory(dir_ / (".state.json." + std::to_string(ended_process()) + ".dir123"));

  EXPECT_EQ(remove_abandoned_temporary_files(dir_ / "state.json"), 1u);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename().string());
  EXPECT_FALSE(left.contains(dead));
  EXPECT_TRUE(left.contains(alive));
  // Five files and one folder were made and one file removed, which leaves five.
  EXPECT_EQ(left.size(), 5u);
}

TEST_F(AtomicFile, FailsWithReadableMessageWhenDirectoryIsMissing) {
  auto result = write_file_atomically(dir_ / "missing" / "f", "x", 0644);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("missing"), std::string::npos);
  EXPECT_FALSE(read_file(dir_ / "nope"));
}

}  // namespace
}  // namespace corvane
