#include "shell/start_url.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

TEST(StartUrl, ABarePathIsALocalPageAndAnythingWithASchemeStaysAsItIs) {
  struct Row {
    const char* settings_url;
    const char* start;
  };
  const Row rows[] = {
      {"", ""},
      {"index.html", "corvane://localhost/index.html"},
      {"/index.html", "corvane://localhost/index.html"},
      {"//status/offline.html?x=1", "corvane://localhost/status/offline.html?x=1"},
      {"/", "corvane://localhost/"},
      {"https://app.corvane.com/", "https://app.corvane.com/"},
      {"about:blank", "about:blank"},
      {"corvane://localhost/first-run.html", "corvane://localhost/first-run.html"},
  };
  for (const Row& r : rows) EXPECT_EQ(start_url(r.settings_url), r.start) << r.settings_url;
}

}  // namespace
}  // namespace corvane::shell
