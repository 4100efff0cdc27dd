// The web content sandbox with the real engine: the page's process runs inside
// bubblewrap, and a shell whose engine is told to go without it says so.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
};

// Name and parent from /proc/<pid>/stat ("pid (name) state ppid ...").
std::optional<ProcessInfo> process_info(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  ProcessInfo info{pid, 0, stat.substr(open + 1, close - open - 1)};
  rest >> state >> info.parent;
  return info;
}

// The engine's web content processes of the shell `root`, with their parents.
std::vector<ProcessInfo> web_processes(pid_t root) {
  std::vector<ProcessInfo> out;
  for (pid_t pid : process_tree(root)) {
    auto info = process_info(pid);
    if (info && info->name.starts_with("WebKitWebProces")) out.push_back(*info);
  }
  return out;
}

class EngineSandboxE2ETest : public ShellTest {
 protected:
  void start_and_load(const ShellOptions& options) {
    profile().mark_first_run_done();
    ASSERT_TRUE(start_shell_with_window(options));
    ASSERT_TRUE(server().wait_for_report([](const Report& r) { return r.body.value("kind", "") == "load"; },
                                         kStartTimeout));
  }
};

TEST_F(EngineSandboxE2ETest, ThePageRunsInsideBubblewrap) {
  start_and_load(default_options());
  const auto pages = web_processes(last_shell().pid());
  ASSERT_FALSE(pages.empty()) << "no web content process found";
  for (const auto& page : pages) {
    const auto parent = process_info(page.parent);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->name, "bwrap") << "web process " << page.pid << " runs under " << parent->name;
  }
  EXPECT_EQ(last_shell().stderr_text().find("without the engine's sandbox"), std::string::npos);
}

TEST_F(EngineSandboxE2ETest, AnEngineToldToGoWithoutItIsNamedOnStandardError) {
  ShellOptions options = default_options();
  options.env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  start_and_load(options);
  EXPECT_NE(
      last_shell().stderr_text().find(
          "web content runs without the engine's sandbox: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"),
      std::string::npos)
      << last_shell().stderr_text();
}

}  // namespace
}  // namespace corvane::e2e
