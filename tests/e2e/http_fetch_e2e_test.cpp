// The HTTP fetch service in the real engine: a page of the shell's own origin in "main"
// fetches through the bridge (scope, headers, cookies, a 50 MB body read chunk by chunk),
// and the hosted app is refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A host of the built-in fetch scope; the test build sends the service's requests through
// the forwarding proxy, so it reaches the fixture server.
constexpr const char* kScopedHost = "qvhxkzmrtwplnbca.supabase.co";
// 50 * 1,048,576 = 52,428,800 bytes.
constexpr size_t kBigBody = 50u << 20;

// Reads /big through the five commands, checks every byte, and posts its findings to
// /report through the service as well.
constexpr const char* kLocalFetchPage = R"html(<!doctype html>
<html><head><title>Corvane</title></head><body>
<script>
  const B = window.__CORVANE_BRIDGE__;
  const origin = "https://qvhxkzmrtwplnbca.supabase.co";
  const send = async (method, url, headers, data) => {
    const rid = await B.invoke("plugin:http|fetch", { clientConfig: { method, url, headers, data } });
    return B.invoke("plugin:http|fetch_send", { rid });
  };
  const readAll = async (rid) => {
    const chunks = [];
    for (;;) {
      const bytes = new Uint8Array(await B.invoke("plugin:http|fetch_read_body", { rid }));
      if (bytes.length === 1 && bytes[0] === 1) return chunks;
      if (bytes.length === 0 || bytes[bytes.length - 1] !== 0) throw new Error("a chunk without its marker");
      chunks.push(bytes.subarray(0, bytes.length - 1));
    }
  };
  const report = (findings) =>
    send("POST", origin + "/report", [["Content-Type", "application/json"]],
         Array.from(new TextEncoder().encode(JSON.stringify(findings))));
  (async () => {
    const findings = {};
    try {
      await B.invoke("plugin:http|fetch", { clientConfig: { method: "GET", url: "https://app.corvane.com/", headers: [] } });
      findings.outside = "admitted";
    } catch (e) {
      findings.outside = e;
    }
    const started = performance.now();
    const head = await send("GET", origin + "/big", [["X-Custom", "e2e"]]);
    const chunks = await readAll(head.rid);
    findings.ms = performance.now() - started;
    let total = 0, wrong = 0, i = 0;
    for (const c of chunks) {
      total += c.length;
      for (let k = 0; k < c.length; ++k, ++i) if (c[k] !== (i * 7) % 251) ++wrong;
    }
    Object.assign(findings, { status: head.status, total, wrong, chunks: chunks.length });
    await report(findings);
  })().catch((e) => report({ failed: String(e) }));
</script></body></html>)html";

// Both outcomes are reported, the value or the error, so an admitted fetch fails the test by its
// content instead of by a timeout.
constexpr const char* kHostedFetchPage = R"html(<!doctype html>
<html><head><title>Corvane</title><script src="/__e2e/report.js"></script></head><body>
<script>
  window.__CORVANE_BRIDGE__.invoke("plugin:http|fetch",
      { clientConfig: { method: "GET", url: "https://qvhxkzmrtwplnbca.supabase.co/big", headers: [] } })
    .then((v) => e2eReport("fetch", { value: v }), (e) => e2eReport("fetch", { error: e }));
</script></body></html>)html";

// Built on the first call and then shared by reference; the initialisation of a function's static
// is thread-safe, which matters because a server handler calls this.
const std::string& big_body() {
  static const std::string body = [] {
    std::string b(kBigBody, '\0');
    // Must stay the same formula as in the page's check. Byte 36 is 252 % 251 = 1, and the pattern
    // repeats after 251 bytes, so a lost or repeated piece shows as wrong bytes unless its length
    // is a multiple of 251.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 % 251);
    return b;
  }();
  return body;
}

// The tests look from both sides of the permission line: a page from the shell's own content may
// use the fetch service, the hosted app may not.
class HttpFetchE2ETest : public ShellTest {
 protected:
  // Puts a page into the shell's own local content; removed when the test ends.
  std::string install_local_page(const char* html) {
    const fs::path web_shell = env().shell_binary().parent_path() / "web-shell";
    fs::create_directories(web_shell);
    // The process id keeps test processes running at the same time from overwriting or removing
    // each other's page.
    const std::string name = "http-fetch-e2e-" + std::to_string(::getpid()) + ".html";
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before the shell is started.
    std::ofstream(web_shell / name) << html;
    local_page_ = web_shell / name;
    return "corvane://localhost/" + name;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form does not throw if the file is already gone. The path is empty in a test
    // that installed no page.
    if (!local_page_.empty()) fs::remove(local_page_, ec);
  }

  fs::path local_page_;
};

// The page does the work and the checking, then posts its findings through the same service. The
// test only waits for that post, so its arrival already shows that sending a body works.
TEST_F(HttpFetchE2ETest, LocalPageReadsA50MegabyteBodyThroughTheBridge) {
  server().on(kScopedHost, "/big", [](const httplib::Request&, httplib::Response& res) {
    // Set on the first response so that the later request to /report can show whether the service
    // kept the cookie.
    res.set_header("Set-Cookie", "e2e=1; Max-Age=3600; Secure");
    res.set_content(big_body(), "application/octet-stream");
  });
  server().on(kScopedHost, "/report",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

  ShellOptions options = default_options();
  options.main_url = install_local_page(kLocalFetchPage);
  ASSERT_TRUE(start_shell_with_window(options));

  // The two minutes have to cover the start of the page, the whole transfer and the check of every
  // byte in script.
  auto reported = server().wait_for_request(
      [](const RecordedRequest& r) { return r.host == kScopedHost && r.path == "/report"; },
      std::chrono::milliseconds(120000));
  ASSERT_TRUE(reported) << last_shell().stderr_text();
  const json findings = json::parse(reported->body);
  // The page's catch handler posts "failed" with the error text, so a broken run is shown with its
  // cause.
  ASSERT_FALSE(findings.contains("failed")) << findings.dump();
  // Holds the text of the refusal; it would read "admitted" had the URL outside the scope been
  // accepted.
  EXPECT_EQ(findings.value("outside", ""),
            "url not allowed on the configured scope: https://app.corvane.com/");
  EXPECT_EQ(findings.value("status", 0), 200);
  // Needed beside the count of wrong bytes, which covers received bytes only: a body cut short
  // could have none wrong.
  EXPECT_EQ(findings.value("total", size_t{0}), kBigBody);
  // The default of -1 makes a missing field fail; 0 would pass for a perfect result.
  EXPECT_EQ(findings.value("wrong", -1), 0);
  // Printed for information, with no limit asserted: 2500 ms would give 2.50 s and 20.0 MB/s.
  const double seconds = findings.value("ms", 0.0) / 1000;
  std::printf("50 MB through the bridge: %.2f s, %.1f MB/s, %d chunks\n", seconds, 50 / seconds,
              findings.value("chunks", 0));

  // The page posts its findings after reading /big to the end, so this request is already
  // recorded.
  auto big = server().wait_for_request([](const RecordedRequest& r) { return r.path == "/big"; },
                                       std::chrono::milliseconds(1000));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->scheme, "https");
  EXPECT_EQ(big->header("X-Custom"), "e2e");
  EXPECT_EQ(big->header("Origin"), "corvane://localhost");
  EXPECT_EQ(big->header("Cookie"), "");
  // The cookie of the first response goes with the next request, and into the cookie file.
  EXPECT_EQ(reported->header("Cookie"), "e2e=1");
  // The attributes are expected in the stored order, Secure before Max-Age, which differs from the
  // order in the header sent above.
  EXPECT_NE(read_file(profile().cache_dir() / ".cookies")
                .value_or("")
                .find(R"("raw_cookie":"e2e=1; Secure; Max-Age=3600")"),
            std::string::npos);
}

TEST_F(HttpFetchE2ETest, TheHostedAppIsRefusedByTheCommandTable) {
  profile().mark_first_run_done();
  // Replaces the app's start page, so the fetch attempt comes from the hosted app's real origin.
  server().on("app.corvane.com", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kHostedFetchPage, "text/html");
  });
  ASSERT_TRUE(start_shell_with_window(default_options()));
  auto fetch = server().wait_for_report([](const Report& r) { return r.body.value("kind", "") == "fetch"; },
                                        kStepTimeout);
  ASSERT_TRUE(fetch);
  EXPECT_EQ(fetch->body.value("error", ""), "Command plugin:http|fetch not allowed by ACL");
  // The refusal has been reported by now; the short wait confirms that no request reached the
  // server in spite of it.
  EXPECT_FALSE(server().wait_for_request([](const RecordedRequest& r) { return r.path == "/big"; },
                                         std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace corvane::e2e
