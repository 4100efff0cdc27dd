// The quit sequence as the system sees it: when it asks the application to quit (a logout,
// restart or shutdown waits for the answer), the sequence must run to its end exactly once
// before the answer, and the answer is "no" only when a handler prevented the quit.
#include "shell/run_loop.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace corvane::shell {
namespace {

struct HookService : Service {
  explicit HookService(std::vector<std::string>& log) : log(log) {}
  std::string name() const override { return "hook"; }
  void exit(App&) override { log.push_back("service exit hook"); }
  std::vector<std::string>& log;
};

class SystemQuit : public ::testing::Test {
 protected:
  SystemQuit() : app(Builder{}, AppConfig{}) { services.push_back(std::make_shared<HookService>(log)); }

  // Starts the loop; the handler prevents the first `prevent` exit requests.
  void start(int prevent = 0) {
    loop.start(app, [this, prevent](App&, RunEvent& e) mutable {
      if (e.kind == RunEventKind::ExitRequested) {
        log.push_back("exit requested " + std::to_string(e.exit_code));
        if (prevent-- > 0) *e.prevent_exit = true;
      }
      if (e.kind == RunEventKind::Exit) log.push_back("exit " + std::to_string(e.exit_code));
    });
  }

  fake::FakeApp app;
  std::vector<std::shared_ptr<Service>> services;
  std::vector<std::string> log;
  RunLoopEvents loop;
};

TEST_F(SystemQuit, RunsTheWholeSequenceOnceBeforeAllowingTheProcessToEnd) {
  start();
  EXPECT_TRUE(loop.quit_for_system(app, services));
  const std::vector<std::string> sequence{"exit requested 0", "service exit hook", "exit 0"};
  EXPECT_EQ(log, sequence);
  EXPECT_FALSE(loop.running());
  // The loop ending afterwards, or a second request, must not install an update twice.
  EXPECT_EQ(loop.finish(app, services), 0);
  EXPECT_TRUE(loop.quit_for_system(app, services));
  EXPECT_EQ(log, sequence);
}

TEST_F(SystemQuit, APreventedQuitIsRefusedAndTheNextOneProceeds) {
  start(/*prevent=*/1);
  EXPECT_FALSE(loop.quit_for_system(app, services));
  EXPECT_TRUE(loop.running());
  EXPECT_EQ(log, (std::vector<std::string>{"exit requested 0"}));

  EXPECT_TRUE(loop.quit_for_system(app, services));
  EXPECT_EQ(
      log, (std::vector<std::string>{"exit requested 0", "exit requested 0", "service exit hook", "exit 0"}));
}

TEST_F(SystemQuit, ArrivingWhileTheApplicationsOwnQuitIsUnderWayFinishesThatQuit) {
  start();
  // The application asked to quit with 5 and its loop has been told to stop, but the
  // system's request arrives before the loop has ended.
  ASSERT_TRUE(loop.request_quit(app, 5));
  EXPECT_TRUE(loop.quit_for_system(app, services));
  EXPECT_EQ(loop.exit_code(), 5);
  EXPECT_EQ(loop.finish(app, services), 5);
  EXPECT_EQ(log, (std::vector<std::string>{"exit requested 5", "service exit hook", "exit 5"}));
}

}  // namespace
}  // namespace corvane::shell
