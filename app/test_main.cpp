// The test build of the shell: the same program, with the settings the end-to-end tests
// steer through the environment. The shipped program reads none of these.
#include <cstdlib>
#include <optional>
#include <string>

#include "lib/startup.h"

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

int main() {
  corvane::RunOptions options;
  options.proxy = variable("CORVANE_TEST_PROXY");
  options.ca_file = variable("CORVANE_TEST_CA_FILE");
  options.launcher = variable("CORVANE_TEST_LAUNCHER");
  options.main_url = variable("CORVANE_TEST_MAIN_URL");
  options.no_main_window = variable("CORVANE_TEST_NO_MAIN_WINDOW") == "1";
  options.bundle_dir = variable("CORVANE_TEST_BUNDLE_DIR");
  options.updater_pubkey = variable("CORVANE_TEST_UPDATER_PUBKEY");
  options.mock_capture_devices = true;
  options.trace_page_urls = variable("CORVANE_TEST_TRACE_PAGE_URLS") == "1";
  options.trace_controls = variable("CORVANE_TEST_TRACE_CONTROLS") == "1";
  options.print_file = variable("CORVANE_TEST_PRINT_FILE");
  corvane::run(options);
}
