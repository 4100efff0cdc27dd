// Start-up cost of the shell against the smallest WebKitGTK program showing the same page.
//
// Both programs load https://app.corvane.com/ from the fixture server through the
// forwarding proxy, on the same display, each launch with a fresh profile. The page
// reports its `load` event to the fixture server; the time from starting the process to
// that report is the start-up time. Memory is the peak, over samples every 10 ms from the
// start to three seconds after the report, of the summed resident set of the process and all
// its descendants (the web engine's helper processes) less their shared memory. The shared
// memory is the page's frame buffers, which the web and UI processes both map (each counts
// it in full) and which come and go with painting: 5 to 25 MiB at this window size, in both
// programs alike, so that it would swamp a difference of a few MiB. The peak with it and the
// sum of each process's own high-water mark at the end (an upper bound of that) are printed
// too. At the peak sample the resident set is also split by process (UI, web content,
// network, sandbox helpers) and by kind (anonymous, file-backed, shared memory), so that a
// difference can be traced.
//
// The yardstick runs with what the shell itself runs with and what costs memory: the
// engine's sandbox when the shell's web content ran in it (seen from the bubblewrap
// processes in its tree), and a persistent profile (cookie database, storage and caches on
// disk). With --bare it runs with the engine's defaults instead: no sandbox, nothing kept.
//
// usage: startup_bench [runs] [--bare]   (default 5 measured runs of each, after one warm-up each)
// Prints the medians, the ratio of the times and the difference of the memory peaks, and
// exits non-zero when the shell is slower than 1.15 times the minimal program or needs
// more than 15 MiB more.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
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

// Resident memory of some processes, in KiB, and of what kind it is.
struct Resident {
  long total = 0;
  long anonymous = 0;
  long file = 0;    // mapped files: the program, its libraries, their data
  long shared = 0;  // shared memory: images and frames passed between processes

  Resident& operator+=(const Resident& other) {
    total += other.total;
    anonymous += other.anonymous;
    file += other.file;
    shared += other.shared;
    return *this;
  }
};

// The parts of a launch's process tree, each summed over its processes.
using Parts = std::map<std::string, Resident>;

constexpr const char* kUiProcess = "UI process";
constexpr const char* kSandboxHelpers = "sandbox helpers";

struct Sample {
  double millis = 0;           // start to the page's load report
  double peak_mib = 0;         // peak of the summed resident sets less shared memory
  double with_shared_mib = 0;  // peak of the summed resident sets
  double hwm_mib = 0;          // sum of the processes' own peaks
  Parts at_peak;               // the peak, part by part
};

struct ProcessStatus {
  std::string name;
  Resident resident;
  long hwm = 0;
};

ProcessStatus read_status(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  ProcessStatus status;
  const std::map<std::string, long*> fields{{"VmRSS", &status.resident.total},
                                            {"RssAnon", &status.resident.anonymous},
                                            {"RssFile", &status.resident.file},
                                            {"RssShmem", &status.resident.shared},
                                            {"VmHWM", &status.hwm}};
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string field = line.substr(0, colon);
    if (field == "Name") {
      status.name = line.substr(line.find_first_not_of(" \t", colon + 1));
    } else if (auto it = fields.find(field); it != fields.end()) {
      *it->second = std::atol(line.c_str() + colon + 1);
    }
  }
  return status;
}

// Which part of the tree a process is, by the engine's helper names (cut to 15 characters).
std::string part_of(pid_t pid, pid_t root, const std::string& name) {
  if (pid == root) return kUiProcess;
  if (name == "WebKitWebProces") return "web process";
  if (name == "WebKitNetworkPr") return "network process";
  if (name == "bwrap" || name == "xdg-dbus-proxy") return kSandboxHelpers;
  return "other: " + name;
}

struct TreeStatus {
  Parts parts;
  Resident resident;
  long hwm = 0;
};

TreeStatus tree_status(pid_t root) {
  TreeStatus tree;
  for (pid_t pid : process_tree(root)) {
    const ProcessStatus status = read_status(pid);
    if (status.name.empty()) continue;  // ended meanwhile
    tree.parts[part_of(pid, root, status.name)] += status.resident;
    tree.resident += status.resident;
    tree.hwm += status.hwm;
  }
  return tree;
}

// Runs one launch: `start` starts the program (a Process or a Shell); measures until its
// page reports its load.
template <typename Start>
Sample measure(FixtureServer& server, const Start& start, const std::string& what) {
  const size_t since = server.report_count();
  const auto started = Clock::now();
  auto process = start();
  TreeStatus peak;
  long with_shared = 0;
  const auto sample = [&] {
    TreeStatus now = tree_status(process->pid());
    with_shared = std::max(with_shared, now.resident.total);
    if (now.resident.total - now.resident.shared > peak.resident.total - peak.resident.shared)
      peak = std::move(now);
  };
  std::optional<Report> report;
  const auto deadline = started + milliseconds(60000);
  while (!report && Clock::now() < deadline) {
    sample();
    report = server.wait_for_report(
        [](const Report& r) { return r.body.value("kind", "") == "load" && r.body.value("path", "") == "/"; },
        milliseconds(10), since);
  }
  if (!report) throw std::runtime_error(what + ": the page did not report its load within 60 s");
  // The page's second frame buffer (shared between the web and UI processes, 5 MiB each at
  // this window size) comes a little after the load: the window lasts until both programs
  // hold it, so that a peak does not depend on which one happened to paint sooner.
  const auto settle = Clock::now() + milliseconds(3000);
  while (Clock::now() < settle && process->running()) {
    sample();
    std::this_thread::sleep_for(milliseconds(10));
  }
  const long hwm = tree_status(process->pid()).hwm;
  process->stop();
  return Sample{std::chrono::duration<double, std::milli>(report->received - started).count(),
                (peak.resident.total - peak.resident.shared) / 1024.0, with_shared / 1024.0, hwm / 1024.0,
                std::move(peak.parts)};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

double median_of(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> v;
  for (const auto& x : samples) v.push_back(x.*field);
  return median(v);
}

// The median, over the runs, of one kind of memory of one part, in MiB (0 where a run had no such part).
double median_of(const std::vector<Sample>& samples, const std::string& part, long Resident::*kind) {
  std::vector<double> v;
  for (const auto& x : samples) {
    auto it = x.at_peak.find(part);
    v.push_back(it == x.at_peak.end() ? 0 : (it->second.*kind) / 1024.0);
  }
  return median(v);
}

void print_parts(const std::vector<Sample>& shell, const std::vector<Sample>& minimal) {
  std::vector<std::string> parts{kUiProcess};
  for (const auto* samples : {&shell, &minimal}) {
    for (const auto& sample : *samples) {
      for (const auto& [part, resident] : sample.at_peak) {
        if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
      }
    }
  }
  std::printf(
      "\nat the peak, median MiB     shell   minimal   shell - minimal: resident = anonymous + file + "
      "shared\n");
  for (const auto& part : parts) {
    const auto diff = [&](long Resident::*kind) {
      return median_of(shell, part, kind) - median_of(minimal, part, kind);
    };
    std::printf("  %-22s %8.1f  %8.1f   %+6.1f = %+5.1f %+5.1f %+5.1f\n", part.c_str(),
                median_of(shell, part, &Resident::total), median_of(minimal, part, &Resident::total),
                diff(&Resident::total), diff(&Resident::anonymous), diff(&Resident::file),
                diff(&Resident::shared));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool bare = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bare") == 0) {
      bare = true;
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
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
    std::vector<std::string> minimal_switches;
    const auto start_minimal = [&]() {
      const ShellProfile& profile = fresh_profile();
      ProcessOptions p;
      p.argv = {CORVANE_MINIMAL_WEBVIEW, kPage, setup.proxy_url, setup.ca_file.string()};
      p.argv.insert(p.argv.end(), minimal_switches.begin(), minimal_switches.end());
      p.env = {{"HOME", profile.home().string()},
               {"XDG_CONFIG_HOME", profile.config_home().string()},
               {"XDG_CACHE_HOME", profile.cache_home().string()},
               {"XDG_DATA_HOME", profile.data_home().string()},
               {"XDG_RUNTIME_DIR", profile.runtime_dir().string()}};
      return std::make_unique<Process>(Process::start(p));
    };

    const bool with_shell = !setup.binary.empty();
    if (!with_shell) std::printf("this build has no shell binary: measuring the minimal program only\n");
    // One unmeasured launch of each fills the page cache with the engine's libraries. The
    // shell's also shows whether its web content ran in the sandbox.
    const bool sandboxed =
        with_shell ? measure(server, start_shell, "shell").at_peak.count(kSandboxHelpers) > 0 : true;
    if (!bare) {
      if (sandboxed) minimal_switches.push_back("--sandbox");
      minimal_switches.push_back("--persistent");
    }
    measure(server, start_minimal, "minimal webview");
    std::printf("shell: web content %s the engine's sandbox, persistent profile\n",
                sandboxed ? "in" : "outside");
    std::printf("minimal webview: %s\n\n",
                bare        ? "the engine's defaults (no sandbox, nothing kept), as --bare asks"
                : sandboxed ? "web content in the engine's sandbox, persistent profile (as the shell)"
                            : "web content outside the sandbox, persistent profile (as the shell)");

    std::vector<Sample> shell, minimal;
    if (!with_shell) {
      for (int i = 0; i < runs; ++i) {
        minimal.push_back(measure(server, start_minimal, "minimal webview"));
        std::printf("run %d: minimal %.0f ms %.1f MiB (with shared %.1f)\n", i + 1, minimal.back().millis,
                    minimal.back().peak_mib, minimal.back().with_shared_mib);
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
      std::printf(
          "run %d: shell %.0f ms %.1f MiB (with shared %.1f) | minimal %.0f ms %.1f MiB (with shared %.1f)\n",
          i + 1, shell.back().millis, shell.back().peak_mib, shell.back().with_shared_mib,
          minimal.back().millis, minimal.back().peak_mib, minimal.back().with_shared_mib);
    }
    const auto row = [](const char* name, const std::vector<Sample>& samples) {
      std::printf("  %-18s %8.0f ms %14.1f MiB %14.1f MiB %12.1f MiB\n", name,
                  median_of(samples, &Sample::millis), median_of(samples, &Sample::peak_mib),
                  median_of(samples, &Sample::with_shared_mib), median_of(samples, &Sample::hwm_mib));
    };
    const auto difference = [&](double Sample::*field) {
      return median_of(shell, field) - median_of(minimal, field);
    };
    const double ratio = median_of(shell, &Sample::millis) / median_of(minimal, &Sample::millis);
    const double extra = difference(&Sample::peak_mib);
    std::printf(
        "\nmedian of %d runs     to load report   peak less shared   peak with shared   sum of peaks\n",
        runs);
    row("shell", shell);
    row("minimal webview", minimal);
    std::printf("  shell / minimal    %8.2fx (target <= %.2fx)\n", ratio, kMaxTimeRatio);
    std::printf(
        "  shell - minimal               %+14.1f MiB %+14.1f MiB %+12.1f MiB (target <= %.0f MiB on the "
        "first)\n",
        extra, difference(&Sample::with_shared_mib), difference(&Sample::hwm_mib), kMaxExtraMiB);
    print_parts(shell, minimal);
    return ratio <= kMaxTimeRatio && extra <= kMaxExtraMiB ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "startup_bench: " << e.what() << "\n";
    return 2;
  }
}
