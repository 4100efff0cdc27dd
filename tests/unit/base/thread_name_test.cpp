// A thread names itself, on every system the same way: names past the length every system
// keeps are cut rather than refused.
#include "base/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace corvane {
namespace {

std::string name_seen_after_naming(const std::string& name) {
  std::string seen;
  std::thread([&] {
    name_this_thread(name);
    char buffer[64] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0) seen = buffer;
  }).join();
  return seen;
}

TEST(ThreadName, TheThreadCarriesItsNameCutToTheCommonLength) {
  const struct {
    std::string name;
    std::string seen;
  } cases[] = {
      {"wex-update", "wex-update"},
      {"fifteen-chars-x", "fifteen-chars-x"},
      {"a-name-longer-than-fifteen", "a-name-longer-t"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_seen_after_naming(c.name), c.seen) << c.name;
}

}  // namespace
}  // namespace corvane
