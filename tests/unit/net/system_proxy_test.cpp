/*
 * Runs first_usable_proxy over a table of answer lists and compares the URL it picks, where an
 * empty string means a direct connection.
 */
#include "net/system_proxy.h"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

TEST(SystemProxy, TheFirstUsableAnswerIsTaken) {
  struct Case {
    std::vector<std::string> answers;
    std::string expect;  // the proxy URL, "" for a direct connection
  } cases[] = {
      {{}, ""},
      {{"direct://"}, ""},
      {{"http://proxy.corp:3128"}, "http://proxy.corp:3128"},
      {{"HTTP://proxy.corp:3128"}, "http://proxy.corp:3128"},
      {{"https://user:pw@proxy.corp"}, "https://user:pw@proxy.corp"},
      {{"socks://10.0.0.1:1080"}, "socks5://10.0.0.1:1080"},
      {{"socks5h://gw:1080", "direct://"}, "socks5h://gw:1080"},
      {{"ftp://old.corp:21", "wpad://x", "http://proxy.corp:8080"}, "http://proxy.corp:8080"},
      {{"direct://", "http://proxy.corp:8080"}, ""},
      {{"http://", "not a url", "http://proxy.corp:8080"}, "http://proxy.corp:8080"},
      {{"ftp://old.corp:21"}, ""},
  };
  for (const auto& c : cases) {
    auto proxy = first_usable_proxy(c.answers);
    EXPECT_EQ(proxy ? proxy->url : "", c.expect) << testing::PrintToString(c.answers);
  }
}

}  // namespace
}  // namespace corvane::net
