// Round trips per second of a trivial call from a page (page -> native -> page), one at a
// time and with many in flight, with the 99th-percentile latency: the shell's bridge side
// by side with the engine's own limit (minimal_roundtrip: a custom scheme with no work
// behind it, answering in the scheme response's body as the bridge does, from the page's own
// origin and from another one, and by script evaluation for comparison), and the shell's
// backend transport without the bridge. All under one private Xvfb display, the programs
// taking turns, each run starting with the next one. The comparisons are the medians of the
// runs' own ratios: each run's programs follow one another closely, so a machine that is slower
// for a while slows both sides of a ratio alike.
//
// usage: bridge_bench [runs]   (default 7; medians are reported)

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/display.h"
#include "e2e/process.h"
#include "e2e/temp_dir.h"

using namespace corvane::e2e;
using nlohmann::json;

namespace {

struct Figures {
  std::vector<double> seq_rate, seq_p99, par_rate, par_p99;
};

double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

bool run_once(const std::vector<std::string>& argv, Figures& into) {
  CommandResult result = run_command(argv, std::chrono::milliseconds(120000));
  const auto line = result.out.rfind("{\"sequential\"");
  if (line == std::string::npos) {
    std::fprintf(stderr, "%s gave no report (%s)\n", argv[0].c_str(), result.out.c_str());
    return false;
  }
  json report = json::parse(result.out.substr(line, result.out.find('\n', line) - line));
  into.seq_rate.push_back(report["sequential"]["perSecond"]);
  into.seq_p99.push_back(report["sequential"]["p99Ms"]);
  into.par_rate.push_back(report["inflight"]["perSecond"]);
  into.par_p99.push_back(report["inflight"]["p99Ms"]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TempDir work;
  Display display(work.path() / "display");

  const std::vector<std::pair<std::string, std::vector<std::string>>> programs = {
      {"bridge (shell)", {CORVANE_BRIDGE_ROUNDTRIP, CORVANE_ROUNDTRIP_JS}},
      {"shell backend, no bridge", {CORVANE_BRIDGE_ROUNDTRIP, CORVANE_ROUNDTRIP_JS, "backend"}},
      {"minimal, eval answer", {CORVANE_MINIMAL_ROUNDTRIP, "eval", CORVANE_ROUNDTRIP_JS}},
      {"minimal, response body", {CORVANE_MINIMAL_ROUNDTRIP, "response", CORVANE_ROUNDTRIP_JS}},
      {"minimal, cross-origin", {CORVANE_MINIMAL_ROUNDTRIP, "cross", CORVANE_ROUNDTRIP_JS}},
  };
  std::map<std::string, Figures> figures;
  for (int run = 0; run < runs; ++run) {
    for (size_t turn = 0; turn < programs.size(); ++turn) {
      const auto& [name, argv_] = programs[(run + turn) % programs.size()];
      if (!run_once(argv_, figures[name])) return 1;
    }
  }

  std::printf("%-26s %14s %12s %14s %12s\n", "program", "one-at-a-time", "p99 ms", "in-flight/s", "p99 ms");
  for (const auto& [name, argv_] : programs) {
    const Figures& f = figures[name];
    std::printf("%-26s %12.0f/s %12.2f %14.0f %12.2f\n", name.c_str(), median(f.seq_rate), median(f.seq_p99),
                median(f.par_rate), median(f.par_p99));
  }
  const Figures& shell = figures["bridge (shell)"];
  const auto ratios = [](const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<double> out;
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) out.push_back(xs[i] / ys[i]);
    return out;
  };
  for (const char* base : {"shell backend, no bridge", "minimal, eval answer", "minimal, response body",
                           "minimal, cross-origin"}) {
    const Figures& b = figures[base];
    std::printf("bridge / %-24s one at a time %.2fx, in flight %.2fx\n", base,
                median(ratios(shell.seq_rate, b.seq_rate)), median(ratios(shell.par_rate, b.par_rate)));
  }
  return 0;
}
