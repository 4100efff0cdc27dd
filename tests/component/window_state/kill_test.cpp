// Kills a process that saves the window state in a tight loop, hundreds of times, and
// reads the file after each kill: it must always be a whole, readable file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "base/atomic_file.h"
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

TEST(WindowStateKill, AKillDuringASaveNeverLeavesAnUnreadableFile) {
  char tmpl[] = "/tmp/corvane-window-state-kill-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  const fs::path file = root / "com.corvane.kill-test" / std::string(kStateFileName);
  std::mt19937 random(20240611);
  constexpr int kKills = 220;
  int killed = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = start_saver(root);
    ASSERT_GT(pid, 0) << "the saver did not start";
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
  }
  EXPECT_EQ(killed, kKills);
  fs::remove_all(root);
}

}  // namespace
}  // namespace corvane::window_state
