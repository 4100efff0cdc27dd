// Kept apart from startup.cpp: this is the one place that names the platform's shell, so
// tests link the rest of the library against the fake shell.
#include <cstdio>
#include <cstdlib>

#include "lib/startup.h"

namespace corvane {

void run(const RunOptions& options) {
  Finished finished = start(options, shell::build_runtime);
  std::fflush(stdout);
  std::fflush(stderr);
  // The services' exit hooks have run. Static destructors must not run while a detached
  // background thread (inside the HTTP client) may still be alive: leave right here.
  std::_Exit(finished.exit_code);
}

}  // namespace corvane
