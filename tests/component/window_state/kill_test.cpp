// Kills a process that saves the window state in a tight loop, hundreds of times, and
// reads the file after each kill: it must always be a whole, readable file, and the
// temporary file of a killed save must be gone once the next process has started.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "base/atomic_file.h"
#include "scratch_dir.h"
#include "services/window_state/state_file.h"

namespace corvane::window_state {
namespace {

namespace fs = std::filesystem;

// Starts the saver with its configuration under `config_home`; returns its pid once it
// has finished its first save, or -1.
pid_t start_saver(const fs::path& config_home) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    ::execl(WINDOW_STATE_SAVER, WINDOW_STATE_SAVER, static_cast<char*>(nullptr));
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

// The temporary files of the state file lying in `dir`.
std::set<std::string> temporary_files(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (temporary_file_writer(name, kStateFileName)) names.insert(name);
  }
  return names;
}

// Every kill must leave a whole, readable file. A kill in the middle of a write leaves that
// write's temporary file; the next start removes it.
TEST(WindowStateKill, AKillDuringASaveNeverLeavesAnUnreadableFileNorATemporaryFileForLong) {
  const corvane::testing::ScratchDir root("corvane-window-state-kill");
  const fs::path dir = root.path() / "com.corvane.kill-test";
  const fs::path file = dir / std::string(kStateFileName);
  std::mt19937 random(20240611);
  constexpr int kKills = 220;
  int killed = 0;
  int kills_mid_write = 0;
  std::set<std::string> abandoned;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = start_saver(root.path());
    ASSERT_GT(pid, 0) << "the saver did not start";
    for (const auto& name : abandoned) EXPECT_FALSE(fs::exists(dir / name)) << name << " outlived a start";
    // Somewhere inside one of the saves that follow the first.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saver ended by itself: " << status;
    ++killed;

    auto text = read_file(file);
    ASSERT_TRUE(text) << text.error().message;
    auto cache = parse_window_states(*text);
    ASSERT_TRUE(cache) << "after kill " << killed << ": " << cache.error().message;
    ASSERT_EQ(cache->size(), 400u);
    ASSERT_TRUE(cache->contains("main"));
    abandoned = temporary_files(dir);
    if (!abandoned.empty()) ++kills_mid_write;
  }
  EXPECT_EQ(killed, kKills);
#if !defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer a save spends nearly all its time building the text, so the
  // kills may never land inside a write; the clean-up is then shown by the plain build.
  EXPECT_GT(kills_mid_write, 0) << "no kill hit a write, so the clean-up was never tried";
#endif
}

}  // namespace
}  // namespace corvane::window_state
