// Download + verify of a 100 MB update package from a loopback HTTPS server, and its
// install, next to `minisign -V` of the same file and `tar xzf` of it.
//
// Usage: updater_bench [megabytes]   (default 100)

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "fixtures.h"
#include "net/http.h"
#include "services/updater/archive.h"
#include "services/updater/install.h"
#include "services/updater/updater.h"
#include "services/updater/verify.h"
#include "test_server.h"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::updater;
using namespace corvane::updater::testing;
using Clock = std::chrono::steady_clock;

namespace {

template <typename F>
double seconds(F&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few runs, so that one slow run of either side does not decide.
template <typename F>
double best_of(int runs, F&& work) {
  // Starts above any time a run could take, so the first run replaces it; with zero runs this
  // value would come back as the result.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, seconds(work));
  return best;
}

// The ratio is our time over the tool's, so below 1 means ours was faster: 0.5 s against 1.0 s
// prints 0.50.
void report(const char* what, double ours, const char* tool, double theirs) {
  std::printf("%-28s %8.3f s   %-16s %8.3f s   ratio %.2f\n", what, ours, tool, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 100;
  // Line buffering shows each result as soon as it is measured, even into a pipe, and keeps the
  // printed lines when a later step calls std::abort, which need not flush.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ScratchDir scratch;
  const fs::path source = scratch.path() / "source";
  fs::create_directories(source);
  // Mostly incompressible data plus some text-like resources: a package of about the
  // requested size.
  run("head -c " + std::to_string(megabytes * 95 / 100) + "M /dev/urandom | split -b 4M - '" +
      (source / "bin-").string() + "'");
  // Half the requested size again as one repeated line, which compresses to very little: for 100,
  // 95 MiB random and 50 MiB text unpack to 145 MiB while the package stays near 95.
  run("yes 'corvane desktop shell resources line' | head -c " + std::to_string(megabytes / 2) +
      "M | split -b 8M - '" + (source / "res-").string() + "'");
  write_text(source / kLinuxBundleMarker, "");
  const std::string package = tar_directory(source, "Corvane");
  const fs::path package_file = scratch.path() / "package.tar.gz";
  write_text(package_file, package);
  SigningKey key(scratch.path() / "keys");
  const std::string signature = key.sign(package, "timestamp:1\tversion:1.0.4");
  // head's M is 1048576 bytes while the package is printed in units of a million, hence the
  // factor: 145 becomes 152.0 MB.
  std::printf("package: %.1f MB (unpacked %.1f MB)\n", package.size() / 1e6,
              (megabytes * 95 / 100 + megabytes / 2) * 1.048576);

  corvane::testing::TestServer server;
  // The handler refers to the package instead of owning it; the package is declared before the
  // server and so outlives it.
  server.on().Get("/pkg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/gzip");
  });
  server.start();
  // The context holds a plain pointer to this client, so it has to stay alive as long as the
  // service is used.
  net::HttpClient http;
  UpdaterContext context;
  context.current_version = "1.0.3";
  context.platform = linux_platform();
  context.install_location = scratch.path() / "Corvane";
  context.http = &http;
  context.ca_file = corvane::testing::TestCertificate::shared().cert;
  auto service =
      UpdaterService::create({{"endpoints", {server.url("/feed")}}, {"pubkey", key.pubkey()}}, context);
  if (!service) return std::fprintf(stderr, "%s\n", service.error().message.c_str()), 1;
  // Filled in by hand in place of a feed's answer: the server above gets a handler for /pkg only.
  // The version matches the one in the signed comment, 1.0.4.
  UpdateDescriptor update;
  update.version = "1.0.4";
  update.download_url = server.url("/pkg");
  update.signature = signature;
  update.pubkey = key.pubkey();
  update.tls.ca_file = context.ca_file;
  update.install_location = *context.install_location;

  // Aborts on an error or a wrong length, because best_of keeps the shortest time and a download
  // that failed early would win.
  const double download = best_of(3, [&] {
    auto bytes = service->download(update);
    if (!bytes) std::fprintf(stderr, "download: %s\n", bytes.error().message.c_str());
    if (!bytes || bytes->size() != package.size()) std::abort();
  });
  // curl discards the body and checks no signature, but its time includes starting a process.
  const double curl = best_of(3, [&] {
    run("curl -s -o /dev/null --cacert '" + *context.ca_file + "' '" + update.download_url + "'");
  });
  report("download + verify", download, "curl (download)", curl);

  const double verify = best_of(5, [&] {
    if (!verify_package(update.pubkey, signature, package, "1.0.4", false)) std::abort();
  });
  // minisign looks for the signature beside the file, under the file's name plus .minisig.
  write_text(scratch.path() / "package.tar.gz.minisig",
             read_text(scratch.path() / "keys" / "package.minisig"));
  const double minisign = best_of(5, [&] {
    run("minisign -V -q -p '" + (scratch.path() / "keys" / "key.pub").string() + "' -m '" +
        package_file.string() + "'");
  });
  report("verify", verify, "minisign -V", minisign);

  // Called inside the timed work, so clearing the previous run's output counts for both sides; the
  // first run has nothing to clear.
  auto fresh = [&](const char* name) {
    const fs::path dir = scratch.path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  };
  const double extract = best_of(3, [&] {
    if (!extract_bundle(package, fresh("ours"))) std::abort();
  });
  const double tar =
      best_of(3, [&] { run("tar xzf '" + package_file.string() + "' -C '" + fresh("tar").string() + "'"); });
  report("extract", extract, "tar xzf", tar);

  // Every run begins with a target that holds just the marker, not the previous run's result. That
  // reset is part of the measured time.
  const double install = best_of(3, [&] {
    fs::remove_all(context.install_location.value());
    write_text(*context.install_location / kLinuxBundleMarker, "");
    if (Status installed = service->install(update, package); !installed) {
      std::fprintf(stderr, "install: %s\n", installed.error().message.c_str());
      std::abort();
    }
  });
  std::printf("%-28s %8.3f s   (verify + extract + swap)\n", "install", install);
  return 0;
}
