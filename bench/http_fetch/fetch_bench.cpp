// Body throughput of a 50 MB read from a loopback HTTPS server: the shell's fetch service
// through the bridge (fetch_throughput), side by side in one run with the curl tool on the
// same server, and with the engine's own limit for the same kind of transport
// (minimal_body_read: a custom scheme answering each read from memory with chunks of the
// size the shell's run used). All under one private Xvfb display, the programs taking
// turns.
//
// usage: fetch_bench [runs]   (default 5; medians are reported)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "e2e/display.h"
#include "e2e/process.h"
#include "e2e/temp_dir.h"
#include "test_server.h"

using namespace corvane::e2e;
using corvane::testing::TestCertificate;
using corvane::testing::TestServer;
using nlohmann::json;

namespace {

constexpr size_t kBodySize = 50u << 20;

double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

// The page's report line of a program run.
std::optional<json> page_report(const std::vector<std::string>& argv) {
  CommandResult result = run_command(argv, std::chrono::milliseconds(180000));
  const auto line = result.out.rfind("{\"bytes\"");
  if (line == std::string::npos) {
    std::fprintf(stderr, "%s gave no report (%s)\n", argv[0].c_str(), result.out.c_str());
    return std::nullopt;
  }
  json report = json::parse(result.out.substr(line, result.out.find('\n', line) - line));
  if (report["bytes"] != kBodySize) {
    std::fprintf(stderr, "%s read %s bytes\n", argv[0].c_str(), report["bytes"].dump().c_str());
    return std::nullopt;
  }
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  TempDir work;
  Display display(work.path() / "display");
  // The fetch service keeps its cookie file in the cache directory: a private one.
  ::setenv("HOME", work.path().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (work.path() / "cache").c_str(), 1);

  const TestCertificate certificate = TestCertificate::make();
  std::string body(kBodySize, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  TestServer server(certificate);
  // Served from the one copy in memory, as the engine limit's program does: a per-request
  // copy of 50 MB would delay the head of every fetch and count against the shell.
  server.on().Get("/big", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body.data() + offset, length);
                             });
  });
  server.start();
  const std::string url = server.url("/big");

  std::map<std::string, std::vector<double>> rates;
  std::vector<double> shell_chunk_sizes;
  for (int run = 0; run < runs; ++run) {
    CommandResult curl = run_command({"curl", "-s", "-o", "/dev/null", "--cacert", certificate.cert, "-w",
                                      "%{size_download} %{time_total}", url},
                                     std::chrono::milliseconds(60000));
    double size = 0, seconds = 0;
    if (std::sscanf(curl.out.c_str(), "%lf %lf", &size, &seconds) != 2 || size != kBodySize || seconds <= 0) {
      std::fprintf(stderr, "curl failed: %s\n", curl.out.c_str());
      return 1;
    }
    rates["curl"].push_back(size / (1 << 20) / seconds);

    auto shell = page_report({CORVANE_FETCH_THROUGHPUT, CORVANE_BODY_READ_JS, url, certificate.cert});
    if (!shell) return 1;
    rates["shell fetch service"].push_back((*shell)["megabytesPerSecond"]);
    const double chunk = (*shell)["bytes"].get<double>() / (*shell)["chunks"].get<double>();
    shell_chunk_sizes.push_back(chunk);

    auto minimal = page_report({CORVANE_MINIMAL_BODY_READ, CORVANE_BODY_READ_JS, std::to_string(kBodySize),
                                std::to_string(static_cast<size_t>(chunk))});
    if (!minimal) return 1;
    rates["engine limit"].push_back((*minimal)["megabytesPerSecond"]);
  }

  std::printf("50 MB body over loopback HTTPS, median of %d runs (shell chunks: %.0f KiB on average)\n", runs,
              median(shell_chunk_sizes) / 1024);
  for (const char* name : {"curl", "engine limit", "shell fetch service"})
    std::printf("  %-22s %8.1f MB/s\n", name, median(rates[name]));
  std::printf("  shell / engine limit   %8.2fx\n",
              median(rates["shell fetch service"]) / median(rates["engine limit"]));
  std::printf("  shell / curl           %8.2fx\n",
              median(rates["shell fetch service"]) / median(rates["curl"]));
  return 0;
}
