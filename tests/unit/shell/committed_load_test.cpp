/*
 * Feeds HTTP statuses to report_committed_load and records which of its two callbacks hears of
 * each. A status from 500 to 599 must reach only the failure callback, with the status and address
 * filled in; the other statuses tried must reach only the commit callback. The webview comes from
 * a fake app and is just passed through.
 */
#include <gtest/gtest.h>

#include "fake_shell.h"
#include "shell/webview.h"

namespace corvane::fake {
namespace {

TEST(CommittedLoad, OnlyA5xxStatusIsReportedAsAServerErrorAndEachReachesOneHandler) {
  FakeApp app(shell::Builder{}, AppConfig{});
  shell::WindowSpec window_spec;
  window_spec.settings.label = "main";
  auto window = app.create_window(window_spec);
  ASSERT_TRUE(window);
  shell::Webview& webview = *(*window)->webview();

  struct Row {
    int status;
    bool server_error;
  };
  // 499, 500, 599 and 600 sit on both sides of each edge, so a check of status >= 500 alone would
  // fail at 600.
  const Row rows[] = {{0, false},  {200, false}, {404, false}, {499, false},
                      {500, true}, {503, true},  {599, true},  {600, false}};
  for (const Row& r : rows) {
    std::vector<std::string> committed;
    std::vector<shell::LoadFailure> failed;
    shell::report_committed_load(
        webview, "https://app.test/start", r.status,
        [&](shell::Webview&, const std::string& url) { committed.push_back(url); },
        [&](shell::Webview&, const shell::LoadFailure& f) {
          failed.push_back(f);
          return true;
        });
    if (r.server_error) {
      ASSERT_EQ(failed.size(), 1u) << r.status;
      EXPECT_TRUE(committed.empty()) << r.status;
      EXPECT_EQ(failed[0].reason, shell::LoadFailureReason::ServerError);
      EXPECT_EQ(failed[0].http_status, r.status);
      EXPECT_EQ(failed[0].url, "https://app.test/start");
    } else {
      EXPECT_EQ(committed, std::vector<std::string>{"https://app.test/start"}) << r.status;
      EXPECT_TRUE(failed.empty()) << r.status;
    }
  }
  // Without handlers nothing is reported and nothing breaks.
  shell::report_committed_load(webview, "https://app.test/", 502, nullptr, nullptr);
  // The 502 would go to the absent failure handler and this 200 to the absent commit handler, so
  // both null cases run.
  shell::report_committed_load(webview, "https://app.test/", 200, nullptr, nullptr);
}

}  // namespace
}  // namespace corvane::fake
