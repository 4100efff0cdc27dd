// Parses every input of urltestdata.json (against its base when it has one) and reports
// the average time per parse; also times the scope check the command bridge runs.

#include <benchmark/benchmark.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"
#include "url/url_pattern.h"
#include "wpt_json.h"

namespace {

using corvane::url::Url;
using corvane::url::UrlPattern;

struct Case {
  std::string input;
  std::optional<Url> base;
};

// The file is read once, on the first call; later calls return the same list.
const std::vector<Case>& cases() {
  static const std::vector<Case> loaded = [] {
    std::vector<Case> result;
    const auto data = corvane::url::testing::load_wpt_json(CORVANE_TESTDATA_DIR "/wpt/urltestdata.json");
    for (const auto& entry : data) {
      // The test data has plain strings between its entries as section comments.
      if (!entry.is_object()) continue;
      Case c{entry["input"].get<std::string>(), std::nullopt};
      if (entry["base"].is_string()) {
        auto base = Url::parse(entry["base"].get<std::string>());
        // An entry whose base does not parse is left out, so the reported count can be lower than
        // the file's.
        if (!base) continue;
        c.base = std::move(*base);
      }
      result.push_back(std::move(c));
    }
    return result;
  }();
  return loaded;
}

void BM_ParseUrlTestData(benchmark::State& state) {
  // Fetched before the loop so that loading the file is not timed.
  const auto& all = cases();
  for (auto _ : state) {
    for (const Case& c : all) {
      auto url = Url::parse(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  const auto parses = static_cast<double>(state.iterations() * all.size());
  state.counters["parses"] = static_cast<double>(all.size());
  // The rate divides by the elapsed seconds and the inversion turns that into time per parse. A
  // million parses in 0.5 s give 0.001 / 0.5 = 0.002, inverted 500 ns.
  state.counters["ns_per_parse"] =
      benchmark::Counter(parses * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseUrlTestData)->Unit(benchmark::kMicrosecond);

void BM_ScopeCheck(benchmark::State& state) {
  // Built once outside the loop, so the timing covers the match and not the parsing of the
  // pattern.
  const auto pattern = UrlPattern::parse("https://app.example.com/*");
  const std::string url = "https://app.example.com/workspace/42/report?tab=summary#top";
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(url));
}
BENCHMARK(BM_ScopeCheck);

// The average of the first benchmark, printed on its own line for scripts to read.
class AverageReporter : public benchmark::ConsoleReporter {
 public:
  // Still prints the usual table, then picks out the counter, which only the URL benchmark sets;
  // the last run that has it wins.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto counter = run.counters.find("ns_per_parse");
      if (counter != run.counters.end()) average_ = counter->second.value;
    }
  }
  double average() const { return average_; }

 private:
  // Stays 0 when no run had the counter, for example when a filter left that benchmark out; main
  // then prints no average.
  double average_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  AverageReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.average() > 0) {
    // Adding 0.5 before the cast rounds to the nearest whole number: 431.6 prints as 432.
    std::cout << "url parse: " << static_cast<long>(reporter.average() + 0.5)
              << " ns per parse on average over " << cases().size() << " inputs\n";
  }
  return 0;
}
