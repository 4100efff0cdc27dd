#pragma once
// What the shell-side page benchmarks share: PAGE is served as corvane://localhost/bench.html
// in window "main" of the real shell with the real bridge; the page sends its report with
// kReportFunction to corvane-bench://localhost/result, which prints it, and the program quits.

#include <functional>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "shell/app.h"

namespace corvane::bench {

// The page's report function: the JSON report travels in the address (the shell's schemes
// take no request bodies).
inline constexpr std::string_view kReportFunction =
    "(r) => fetch('corvane-bench://localhost/result?' + encodeURIComponent(JSON.stringify(r)))";

// `extend` adds what the benchmark needs (schemes, services) before the bridge is
// installed. Returns the program's exit status.
int run_shell_page(AppConfig config, const std::string& title, const std::string& page,
                   const std::function<void(shell::Builder&, bridge::Bridge&)>& extend);

}  // namespace corvane::bench
