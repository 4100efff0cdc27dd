// The updater's transfers against local servers: package bytes kept as served, the
// transport refusals, resumed package downloads, and the system proxy taken from the
// proxy environment variables.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "e2e/forwarding_proxy.h"
#include "fixtures.h"
#include "net/http.h"
#include "scoped_env.h"
#include "services/updater/updater.h"
#include "test_server.h"

namespace corvane::updater {
namespace {

namespace fs = std::filesystem;
using corvane::testing::TestCertificate;
using corvane::testing::TestServer;
using namespace testing;
using nlohmann::json;

using corvane::testing::NoProxyEnv;
using corvane::testing::ScopedEnv;

// A bundle with enough incompressible content that a cut at 60% falls inside the data.
std::string make_package() {
  // 256 KiB from a fixed seed; the unsigned arithmetic wraps, so each call yields the same bytes.
  // Only the top byte of the state is used, because the low bits of such a generator repeat after
  // short cycles and would let gzip shrink the data.
  std::string noise(256 << 10, '\0');
  uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return make_tar_gz({{TarEntry::Directory, "Corvane/", ""},
                      {TarEntry::File, "Corvane/" + std::string(kLinuxBundleMarker), ""},
                      {TarEntry::File, "Corvane/data", noise}});
}

// A signed package, an HTTPS server that offers it and a plain HTTP server that counts who reaches
// it. A test registers its own routes, starts `server`, then checks or downloads through
// service().
class TransportTest : public ::testing::Test {
 protected:
  TransportTest() {
    plain.on().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++plain_requests;
      res.set_content("{}", "application/json");
    });
    plain.start();
  }

  // The JSON block keeps the keys a test sets and gets the fixture's for the missing ones. The
  // context works the other way round: version, platform, paths and CA file are overwritten, and
  // only fields such as http and package_size_limit survive from `overrides`.
  UpdaterService service(json block = json::object(), UpdaterContext overrides = {}) {
    if (!block.contains("pubkey")) block["pubkey"] = key.pubkey();
    if (!block.contains("endpoints")) block["endpoints"] = {feed_url()};
    UpdaterContext c = std::move(overrides);
    c.current_version = "1.0.3";
    c.platform = linux_platform();
    c.install_location = scratch.path() / "Corvane";
    if (!c.http) c.http = &http;
    c.ca_file = TestCertificate::shared().cert;
    c.cache_dir = cache_dir();
    auto made = UpdaterService::create(block, std::move(c));
    EXPECT_TRUE(made) << made.error().message;
    return std::move(*made);
  }

  // Serves the feed, announcing 1.0.4 at /pkg.tar.gz (on 127.0.0.1 instead of localhost
  // when `package_by_address`), and starts the server.
  void start(bool package_by_address = false) {
    server.on().Get(
        "/latest.json", [this, package_by_address](const httplib::Request&, httplib::Response& res) {
          const std::string url = package_by_address
                                      ? "https://127.0.0.1:" + std::to_string(server.port()) + "/pkg.tar.gz"
                                      : server.url("/pkg.tar.gz");
          json manifest = {{"version", "1.0.4"}, {"url", url}, {"signature", signature}};
          res.set_content(manifest.dump(), "application/json");
        });
    server.start();
  }

  // Answers 200 with the package's first `cut` bytes and then breaks the connection off,
  // or with all of it. Chunked, so that the server's own range handling stays out of it.
  void serve(httplib::Response& res, size_t cut) {
    res.status = 200;  // also to a request with a Range: the server ignores it
    // Called again with a growing offset until the body ends. Returning false breaks the transfer
    // off, done() ends it properly. For a package of 1000 bytes, a cut of 600 stops with false at
    // 600, and a cut of 1000 ends with done().
    res.set_chunked_content_provider("application/gzip", [this, cut](size_t offset, httplib::DataSink& sink) {
      if (offset >= cut) {
        if (cut < package.size()) return false;
        sink.done();
        return true;
      }
      return sink.write(package.data() + offset, std::min<size_t>(8 << 10, cut - offset));
    });
  }

  std::string feed_url() const { return server.url("/latest.json"); }
  fs::path cache_dir() const { return scratch.path() / "cache"; }

  // The check's descriptor, or a failure.
  static Result<UpdateDescriptor> check(const UpdaterService& updater) {
    // Three outcomes fold into a failure: the builder's error, the check's error, and a check that
    // succeeded but found nothing, which becomes "no update".
    auto checker = updater.check_builder().build();
    if (!checker) return fail(checker.error());
    auto found = checker->check();
    if (!found) return fail(found.error());
    if (!*found) return fail("no update");
    return **found;
  }

  // check, then download: the package or the first failure.
  static Result<std::string> fetch_update(const UpdaterService& updater) {
    auto update = check(updater);
    if (!update) return fail(update.error());
    return updater.download(*update);
  }

  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> files;
    // With an error code passed in, a cache directory that does not exist yet iterates as empty
    // instead of throwing, so "nothing kept" and "never created" look the same.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(cache_dir(), ignored)) files.push_back(entry.path());
    return files;
  }

  // Members are built in this order: the key takes a path below the scratch folder, and the
  // signature needs both the key and the package.
  ScratchDir scratch;
  SigningKey key{scratch.path() / "keys"};
  const std::string package = make_package();
  const std::string signature = key.sign(package, "timestamp:1\tversion:1.0.4");
  net::HttpClient http;
  TestServer server;
  TestServer plain{false};
  std::atomic<int> plain_requests{0};
};

// The signature covers the .tar.gz as served, so a client that undid the gzip coding would return
// other bytes and fail the comparison. The request must not offer any encoding either.
TEST_F(TransportTest, PackageBytesAreKeptAsServedWhateverTheirContentEncoding) {
  std::string accept_encoding = "unset";
  server.on().Get("/pkg.tar.gz", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Accept-Encoding")) accept_encoding = req.get_header_value("Accept-Encoding");
    res.set_content(package, "application/gzip");
    res.set_header("Content-Encoding", "gzip");  // as static hosts label .tar.gz files
  });
  start();
  auto bytes = fetch_update(service());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, package);
  EXPECT_EQ(accept_encoding, "unset");
}

TEST_F(TransportTest, RefusalsFailThePassAndHoldNothing) {
  server.on().Get("/to-http.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url("/latest.json"));
  });
  server.on().Get("/to-http.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url("/pkg.tar.gz"));
  });
  server.on().Get("/big.json", [&](const httplib::Request&, httplib::Response& res) {
    json manifest = {{"version", "1.0.4"}, {"url", server.url("/pkg.tar.gz")}, {"signature", signature}};
    // Spaces after the JSON keep it valid, so nothing but its size can be at fault. The body
    // exceeds the limit by the length of the manifest.
    res.set_content(manifest.dump() + std::string(kFeedSizeLimit, ' '), "application/json");
  });
  server.on().Get("/pkg.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/gzip");
  });
  // A chunked answer announces no length, so the limit can only be noticed while the bytes arrive,
  // unlike at /pkg.tar.gz, where Content-Length gives it away.
  server.on().Get("/chunked.tar.gz",
                  [&](const httplib::Request&, httplib::Response& res) { serve(res, package.size()); });
  std::string package_url;
  server.on().Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    json manifest = {{"version", "1.0.4"}, {"url", package_url}, {"signature", signature}};
    res.set_content(manifest.dump(), "application/json");
  });
  server.start();

  UpdaterContext small;
  // 65536 bytes, against a package with 262144 bytes of data that hardly compress.
  small.package_size_limit = 64 << 10;
  struct Case {
    std::string name;
    std::string feed;
    std::string package;
    UpdaterContext context;
    std::string expect;
  } cases[] = {
      {"http package", "/latest.json", plain.url("/pkg.tar.gz"), {}, std::string(kInsecurePackageUrl)},
      {"feed redirected to http",
       "/to-http.json",
       "",
       {},
       "error following redirect for url (" + plain.url("/latest.json") +
           "): " + std::string(kInsecureRedirect)},
      {"package redirected to http",
       "/latest.json",
       server.url("/to-http.tar.gz"),
       {},
       "error following redirect for url (" + plain.url("/pkg.tar.gz") +
           "): " + std::string(kInsecureRedirect)},
      {"feed over its limit", "/big.json", "", {}, "The update feed is larger than the limit of 1 MiB"},
      {"package announced over the limit", "/latest.json", server.url("/pkg.tar.gz"), small,
       "The update package is larger than the limit of 64 KiB"},
      {"package growing over the limit", "/latest.json", server.url("/chunked.tar.gz"), small,
       "The update package is larger than the limit of 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    package_url = c.package;
    UpdaterService updater = service({{"endpoints", {server.url(c.feed)}}}, c.context);
    auto result = fetch_update(updater);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.expect);
    EXPECT_EQ(plain_requests, 0);
    EXPECT_TRUE(cache_files().empty());
  }
  // The same package passes under the default limit, which shows that the refusals above came from
  // the cases and not from a broken key or package.
  package_url = server.url("/pkg.tar.gz");
  EXPECT_TRUE(fetch_update(service()));
}

// Two passes over the same package: the first breaks off and leaves its bytes and the ETag in the
// cache, the second asks for the rest and joins both. The result has to equal the original, and
// the cache has to be empty afterwards.
TEST_F(TransportTest, ABrokenDownloadResumesWhereItStopped) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> asked;  // Range, If-Range
  server.on().Get("/pkg.tar.gz", [&](const httplib::Request& req, httplib::Response& res) {
    size_t pass;
    {
      std::lock_guard lock(mutex);
      asked.emplace_back(req.get_header_value("Range"), req.get_header_value("If-Range"));
      pass = asked.size();
    }
    res.set_header("ETag", "\"v1\"");
    if (pass > 1) return res.set_content(package, "application/gzip");  // the server cuts the range
    serve(res, package.size() * 6 / 10);                                // the first answer breaks off at 60%
  });
  start();
  UpdaterService updater = service();

  auto first = fetch_update(updater);
  ASSERT_FALSE(first);
  const auto kept = cache_files();
  ASSERT_EQ(kept.size(), 2u);  // the bytes and their validator
  // Directory order is unspecified, so the extension tells the bytes from their validator.
  const fs::path partial = kept[0].extension() == ".partial" ? kept[0] : kept[1];
  struct stat info {};
  ASSERT_EQ(::stat(partial.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const size_t received = static_cast<size_t>(info.st_size);
  // The break may cost bytes that were sent but not yet written, so the size is bounded and not
  // fixed. It must be above zero, or the second pass would have nothing to resume.
  ASSERT_GT(received, 0u);
  ASSERT_LE(received, package.size() * 6 / 10);
  EXPECT_EQ(read_text(partial), package.substr(0, received));

  auto second = fetch_update(updater);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*second, package);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (std::pair<std::string, std::string>{"", ""}));
  // Offsets count from zero, so with 1000 bytes held the request reads "bytes=1000-", the first
  // one missing. If-Range carries the ETag: a server whose file has changed then sends the whole
  // instead of a part that does not fit.
  EXPECT_EQ(asked[1],
            (std::pair<std::string, std::string>{"bytes=" + std::to_string(received) + "-", "\"v1\""}));
  EXPECT_TRUE(cache_files().empty());
}

// The server declines to continue in two ways: it ignores the Range and sends everything, or it
// answers 416. Both times the package must arrive whole, not appended to the bytes kept from the
// broken download.
TEST_F(TransportTest, AResumeTheServerDoesNotHonourStartsOverCleanly) {
  std::string answer;  // to a resumed request: "200" the whole file, "416" no range
  std::vector<std::string> ranges;
  server.on().Get("/pkg.tar.gz", [&](const httplib::Request& req, httplib::Response& res) {
    ranges.push_back(req.get_header_value("Range"));
    res.set_header("ETag", "\"v2\"");
    const bool resumed = !ranges.back().empty();
    // Only the first request of each round is cut short; the loop clears `ranges` to begin a new
    // round.
    if (ranges.size() == 1) return serve(res, package.size() * 6 / 10);
    if (resumed && answer == "416") {
      res.status = 416;
      return;
    }
    serve(res, package.size());
  });
  start();
  UpdaterService updater = service();
  const auto update = check(updater);
  ASSERT_TRUE(update) << update.error().message;

  for (const std::string kind : {"200", "416"}) {
    SCOPED_TRACE(kind);
    answer = kind;
    ranges.clear();
    ASSERT_FALSE(updater.download(*update));  // broken at 60%: its bytes are kept
    ASSERT_EQ(cache_files().size(), 2u);
    // A partial file of some other download. Nothing resumes it, yet the cache must be empty at
    // the end, so a successful download has to remove it as well.
    const fs::path stale = cache_dir() / ".update-0123456789abcdef0123456789abcdef.partial";
    write_text(stale, "bytes of a package no longer announced");

    auto bytes = updater.download(*update);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, package);
    EXPECT_TRUE(cache_files().empty());
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_TRUE(ranges[1].starts_with("bytes=")) << ranges[1];
    // Broken, then answered whole: 2 requests. Broken, refused with 416, asked again without a
    // Range: 3.
    EXPECT_EQ(ranges.size(), kind == "416" ? 3u : 2u);
  }
}

TEST_F(TransportTest, FeedAndPackageGoThroughTheSystemProxy) {
  server.on().Get("/pkg.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/gzip");
  });
  // Feed and package on different host names need a tunnel each, so both can be told apart in the
  // proxy's list of targets.
  start(/*package_by_address=*/true);
  e2e::ForwardingProxy proxy(server.port(), plain.port());
  NoProxyEnv cleared;
  const std::string port = std::to_string(server.port());

  ScopedEnv https_proxy("https_proxy", proxy.url().c_str());
  {
    auto bytes = fetch_update(service());
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, package);
    EXPECT_EQ(proxy.targets(), (std::vector<std::string>{"localhost:" + port, "127.0.0.1:" + port}));
  }
  {
    // Names both hosts, so neither the feed nor the package may add to the two targets recorded
    // above.
    ScopedEnv no_proxy("no_proxy", "localhost,127.0.0.1");
    net::HttpClient fresh;  // no tunnel left open from above
    auto bytes = fetch_update(service(json::object(), [&] {
      UpdaterContext c;
      c.http = &fresh;
      return c;
    }()));
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(proxy.targets().size(), 2u);
  }
}

}  // namespace
}  // namespace corvane::updater
