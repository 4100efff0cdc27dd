// The main function of every e2e test binary: registers the shared e2e environment. It is
// compiled into each binary so that the shell binary's path comes from that binary's build.

#include <gtest/gtest.h>

#include "e2e/environment.h"

#ifndef CORVANE_DESKTOP_TEST_BINARY
#define CORVANE_DESKTOP_TEST_BINARY ""
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new corvane::e2e::Environment(
      CORVANE_DESKTOP_TEST_BINARY, CORVANE_E2E_FIXTURES_DIR, CORVANE_E2E_OUTPUT_DIR));
  return RUN_ALL_TESTS();
}
