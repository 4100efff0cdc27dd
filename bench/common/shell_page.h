#pragma once
// What the shell-side page benchmarks share: PAGE is served as corvane://localhost/bench.html
// in window "main" of the real shell with the real bridge; the page posts its report to
// corvane-bench://localhost/result, which is printed, and the program quits.

#include <functional>
#include <string>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "shell/app.h"

namespace corvane::bench {

// `extend` adds what the benchmark needs (schemes, services) before the bridge is
// installed. Returns the program's exit status.
int run_shell_page(AppConfig config, const std::string& title, const std::string& page,
                   const std::function<void(shell::Builder&, bridge::Bridge&)>& extend);

}  // namespace corvane::bench
