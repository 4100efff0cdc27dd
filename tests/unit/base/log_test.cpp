/*
 * Checks the format of log lines, where they go, and that concurrent writers don't mix them.
 * CapturedLog replaces the sink for its scope, so nested captures show that the previous sink
 * comes back.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"

namespace corvane {
namespace {

TEST(Log, LinesAreTopicColonTextAndGoToTheReplacedSinkUntilItIsRestored) {
  {
    CapturedLog outer;
    log_line("download", "saved /tmp/a.csv");
    {
      CapturedLog inner;
      log_line("main window", "can't reach https://app.test/");
      EXPECT_EQ(inner.lines(), std::vector<std::string>{"main window: can't reach https://app.test/"});
    }
    // Goes to outer again, since inner has ended; an empty text still yields the topic, colon and
    // space.
    log_line("opener", "");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"download: saved /tmp/a.csv", "opener: "}));
  }
  // Without a sink the line goes to standard error, whole.
  testing::internal::CaptureStderr();
  log_line("page url", "main https://app.test/");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "page url: main https://app.test/\n");
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
  CapturedLog captured;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log_line("thread " + std::to_string(t), std::string(64, 'x'));
    });
  }
  // Joined before reading, so that 4 threads times 200 lines gives exactly 800.
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> lines = captured.lines();
  ASSERT_EQ(lines.size(), 800u);
  // The tail is 66 characters: colon, space and 64 x's.
  for (const auto& line : lines) EXPECT_EQ(line.substr(line.size() - 66), ": " + std::string(64, 'x'));
}

}  // namespace
}  // namespace corvane
