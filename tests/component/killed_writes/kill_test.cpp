// Kills a process that writes a state file in a tight loop, hundreds of times, and reads
// the file after each kill: it must always be a whole, readable file, and the temporary
// file of a killed write must be gone once the next process has started. One case per
// state file the shell keeps: the window state and the cookie jar.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "base/atomic_file.h"
#include "scratch_dir.h"
#include "services/http_fetch/cookie_jar.h"
#include "services/window_state/state_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Starts `writer` with its configuration under `root` and `root` as its argument; returns
// its pid once it has finished its first write, or -1.
pid_t start_writer(const char* writer, const fs::path& root) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    ::execl(writer, writer, root.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char line[8] = {};
  ssize_t n = ::read(out[0], line, sizeof line - 1);
  ::close(out[0]);
  if (pid < 0 || n != 6 || std::string(line) != "ready\n") {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  return pid;
}

// The temporary files of `file` lying beside it.
std::set<std::string> temporary_files(const fs::path& file) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (temporary_file_writer(name, file.filename().string())) names.insert(name);
  }
  return names;
}

::testing::AssertionResult whole_window_state(const std::string& text) {
  auto cache = window_state::parse_window_states(text);
  if (!cache) return ::testing::AssertionFailure() << cache.error().message;
  if (cache->size() != 400u || !cache->contains("main"))
    return ::testing::AssertionFailure() << cache->size() << " windows";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult whole_cookie_list(const std::string& text) {
  auto list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return ::testing::AssertionFailure() << "not a cookie list: " << text.substr(0, 80);
  if (list.size() != 400u) return ::testing::AssertionFailure() << list.size() << " cookies";
  return ::testing::AssertionSuccess();
}

struct KilledWriter {
  const char* name;
  const char* program;
  fs::path file;  // under the writer's root
  std::function<::testing::AssertionResult(const std::string&)> whole;
};

// Every kill must leave a whole, readable file. A kill in the middle of a write leaves that
// write's temporary file; the next start removes it.
#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the test takes five times as long and the kills seldom land
// inside a write (see below), so more of them would only add minutes: a few dozen check the
// reads and the clean-up under the sanitizer, the plain build makes the hundreds.
constexpr int kKills = 40;
#else
constexpr int kKills = 220;
#endif

TEST(KilledWrites, AKillDuringAWriteNeverLeavesAnUnreadableFileNorATemporaryFileForLong) {
  const KilledWriter writers[] = {
      {"window state", WINDOW_STATE_SAVER,
       fs::path("com.corvane.kill-test") / std::string(window_state::kStateFileName), whole_window_state},
      {"cookie jar", COOKIE_JAR_SAVER, http_fetch::kCookieFileName, whole_cookie_list},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    const corvane::testing::ScratchDir root("corvane-killed-write");
    const fs::path file = root.path() / writer.file;
    std::mt19937 random(20240611);
    int killed = 0;
    int kills_mid_write = 0;
    std::set<std::string> abandoned;
    for (int i = 0; i < kKills; ++i) {
      pid_t pid = start_writer(writer.program, root.path());
      ASSERT_GT(pid, 0) << "the writer did not start";
      for (const auto& name : abandoned)
        EXPECT_FALSE(fs::exists(file.parent_path() / name)) << name << " outlived a start";
      // Somewhere inside one of the writes that follow the first.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the writer ended by itself: " << status;
      ++killed;

      auto text = read_file(file);
      ASSERT_TRUE(text) << text.error().message;
      ASSERT_TRUE(writer.whole(*text)) << "after kill " << killed;
      abandoned = temporary_files(file);
      if (!abandoned.empty()) ++kills_mid_write;
    }
    EXPECT_EQ(killed, kKills);
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer a write spends nearly all its time building the text, so
    // the kills may never land inside a write; the clean-up is then shown by the plain build.
    EXPECT_GT(kills_mid_write, 0) << "no kill hit a write, so the clean-up was never tried";
#endif
  }
}

}  // namespace
}  // namespace corvane
