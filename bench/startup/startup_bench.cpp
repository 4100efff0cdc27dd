// Start-up cost of the shell against the smallest WebKitGTK program showing the same page.
//
// Both programs load https://app.corvane.com/ from the fixture server through the
// forwarding proxy, on the same display, each launch with a fresh profile. The page
// reports its `load` event to the fixture server; the time from starting the process to
// that report is the start-up time. Memory is the peak, over samples every 10 ms from the
// start to one second after the report, of the summed resident set of the process and all
// its descendants (the web engine's helper processes), plus the sum of each process's
// own high-water mark at the end, an upper bound of the same thing.
//
// usage: startup_bench [runs]   (default 5 measured runs of each, after one warm-up each)
// Prints the medians, the ratio of the times and the difference of the memory peaks, and
// exits non-zero when the shell is slower than 1.15 times the minimal program or needs
// more than 15 MiB more.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/certificates.h"
#include "e2e/display.h"
#include "e2e/fixture_server.h"
#include "e2e/forwarding_proxy.h"
#include "e2e/process.h"
#include "e2e/shell.h"
#include "e2e/temp_dir.h"

#ifndef CORVANE_DESKTOP_TEST_BINARY
#define CORVANE_DESKTOP_TEST_BINARY ""  // a build without the shell measures the minimal program only
#endif

namespace {

using namespace corvane::e2e;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kPage = "https://app.corvane.com/";
constexpr double kMaxTimeRatio = 1.15;
constexpr double kMaxExtraMiB = 15.0;

struct Sample {
  double millis = 0;    // start to the page's load report
  double peak_mib = 0;  // peak of the summed resident sets
  double hwm_mib = 0;   // sum of the processes' own peaks
};

long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

long tree_kib(pid_t root, const std::string& field) {
  long sum = 0;
  for (pid_t pid : process_tree(root)) sum += status_kib(pid, field);
  return sum;
}

// Runs one launch: `start` starts the program (a Process or a Shell); measures until its
// page reports its load.
template <typename Start>
Sample measure(FixtureServer& server, const Start& start, const std::string& what) {
  const size_t since = server.report_count();
  const auto started = Clock::now();
  auto process = start();
  long peak = 0;
  std::optional<Report> report;
  const auto deadline = started + milliseconds(60000);
  while (!report && Clock::now() < deadline) {
    peak = std::max(peak, tree_kib(process->pid(), "VmRSS"));
    report = server.wait_for_report(
        [](const Report& r) { return r.body.value("kind", "") == "load" && r.body.value("path", "") == "/"; },
        milliseconds(10), since);
  }
  if (!report) throw std::runtime_error(what + ": the page did not report its load within 60 s");
  const auto settle = Clock::now() + milliseconds(1000);
  while (Clock::now() < settle && process->running()) {
    peak = std::max(peak, tree_kib(process->pid(), "VmRSS"));
    std::this_thread::sleep_for(milliseconds(10));
  }
  const long hwm = tree_kib(process->pid(), "VmHWM");
  process->stop();
  return Sample{std::chrono::duration<double, std::milli>(report->received - started).count(), peak / 1024.0,
                hwm / 1024.0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  try {
    TempDir work("corvane-startup-bench");
    const auto certs = TestCertificates::create(work.path() / "tls");
    Display display(work.path() / "display");
    FixtureServer server(certs, CORVANE_E2E_FIXTURES_DIR);
    ForwardingProxy proxy(server.https_port(), server.http_port());
    const ShellSetup setup{CORVANE_DESKTOP_TEST_BINARY, proxy.url(), certs.ca_cert};

    std::vector<std::unique_ptr<ShellProfile>> profiles;
    const auto fresh_profile = [&]() -> const ShellProfile& {
      profiles.push_back(std::make_unique<ShellProfile>());
      profiles.back()->mark_first_run_done();
      return *profiles.back();
    };
    const auto start_shell = [&]() {
      return std::make_unique<Shell>(setup, fresh_profile(), ShellOptions{}, work.path() / "shell-output");
    };
    const auto start_minimal = [&]() {
      const ShellProfile& profile = fresh_profile();
      ProcessOptions p;
      p.argv = {CORVANE_MINIMAL_WEBVIEW, kPage, setup.proxy_url, setup.ca_file.string()};
      p.env = {{"HOME", profile.home().string()},
               {"XDG_CONFIG_HOME", profile.config_home().string()},
               {"XDG_CACHE_HOME", profile.cache_home().string()},
               {"XDG_DATA_HOME", profile.data_home().string()},
               {"XDG_RUNTIME_DIR", profile.runtime_dir().string()}};
      return std::make_unique<Process>(Process::start(p));
    };

    const bool with_shell = !setup.binary.empty();
    if (!with_shell) std::printf("this build has no shell binary: measuring the minimal program only\n");
    // One unmeasured launch of each fills the page cache with the engine's libraries.
    measure(server, start_minimal, "minimal webview");
    if (with_shell) measure(server, start_shell, "shell");

    std::vector<Sample> shell, minimal;
    if (!with_shell) {
      for (int i = 0; i < runs; ++i) {
        minimal.push_back(measure(server, start_minimal, "minimal webview"));
        std::printf("run %d: minimal %.0f ms %.1f MiB (hwm %.1f)\n", i + 1, minimal.back().millis,
                    minimal.back().peak_mib, minimal.back().hwm_mib);
      }
      return 0;
    }
    for (int i = 0; i < runs; ++i) {
      // Alternate which goes first, so neither always runs on a machine the other just warmed.
      if (i % 2 == 0) {
        minimal.push_back(measure(server, start_minimal, "minimal webview"));
        shell.push_back(measure(server, start_shell, "shell"));
      } else {
        shell.push_back(measure(server, start_shell, "shell"));
        minimal.push_back(measure(server, start_minimal, "minimal webview"));
      }
      std::printf("run %d: shell %.0f ms %.1f MiB (hwm %.1f) | minimal %.0f ms %.1f MiB (hwm %.1f)\n", i + 1,
                  shell.back().millis, shell.back().peak_mib, shell.back().hwm_mib, minimal.back().millis,
                  minimal.back().peak_mib, minimal.back().hwm_mib);
    }
    const auto pick = [](const std::vector<Sample>& s, double Sample::*field) {
      std::vector<double> v;
      for (const auto& x : s) v.push_back(x.*field);
      return median(v);
    };
    const double shell_ms = pick(shell, &Sample::millis), minimal_ms = pick(minimal, &Sample::millis);
    const double shell_mib = pick(shell, &Sample::peak_mib), minimal_mib = pick(minimal, &Sample::peak_mib);
    const double shell_hwm = pick(shell, &Sample::hwm_mib), minimal_hwm = pick(minimal, &Sample::hwm_mib);
    const double ratio = shell_ms / minimal_ms;
    const double extra = shell_mib - minimal_mib;
    std::printf("\nmedian of %d runs        time to load report   peak RSS of the tree   sum of peaks\n", runs);
    std::printf("  shell                  %8.0f ms            %8.1f MiB           %8.1f MiB\n", shell_ms, shell_mib,
                shell_hwm);
    std::printf("  minimal webview        %8.0f ms            %8.1f MiB           %8.1f MiB\n", minimal_ms,
                minimal_mib, minimal_hwm);
    std::printf("  shell / minimal        %8.2fx (target <= %.2fx)\n", ratio, kMaxTimeRatio);
    std::printf("  shell - minimal        %+8.1f MiB (target <= %.0f MiB), sum of peaks %+.1f MiB\n", extra,
                kMaxExtraMiB, shell_hwm - minimal_hwm);
    return ratio <= kMaxTimeRatio && extra <= kMaxExtraMiB ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "startup_bench: " << e.what() << "\n";
    return 2;
  }
}
