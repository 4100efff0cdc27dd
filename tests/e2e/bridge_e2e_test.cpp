// The command bridge and the external-opening service in the real engine: what the hosted
// app may call, what a page of the shell's own origin in "main" may call, events emitted
// by native code, and new-tab clicks in the hosted app.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/environment.h"
#include "e2e/process.h"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The hosted app's start page: it calls the bridge and reports each outcome.
constexpr const char* kHostedCalls = R"html(<!doctype html>
<html><head><title>Corvane</title><script src="/__e2e/report.js"></script></head><body>
<script>
  const B = window.__CORVANE_BRIDGE__;
  const settle = (name, p) => p.then((v) => e2eReport(name, { value: v }), (e) => e2eReport(name, { error: e }));
  settle("status", B.invoke("wex_update_status"));
  settle("listen", B.invoke("plugin:event|listen", { event: "wex-update", target: { kind: "Any" }, handler: 1 }));
  settle("fetch", B.invoke("plugin:http|fetch",
                           { clientConfig: { method: "GET", url: "https://app.ledgerloom.com/", headers: [] } }));
  // Arguments that cannot be written as JSON reject the call; they throw nothing at the caller.
  B.invoke("wex_update_status", { n: 1n }).then(
    (v) => e2eReport("unsendable", { value: v }), (e) => e2eReport("unsendable", { error: String(e) }));
</script></body></html>)html";

// Two big links to a page of the app host: a target="_blank" one and a plain one.
constexpr const char* kHostedLinks = R"html(<!doctype html>
<html><head><title>Corvane</title><script src="/__e2e/report.js"></script>
<style>body{margin:0} a{position:absolute;left:0;width:400px;height:150px;display:block;background:#ddd}</style>
</head><body>
<a id="blank" href="https://app.corvane.com/other" target="_blank" style="top:0">blank</a>
<a id="plain" href="https://app.corvane.com/other" style="top:300px">plain</a>
<script>
  window.addEventListener("click", (e) => e2eReport("click", { ctrl: e.ctrlKey, prevented: e.defaultPrevented }));
</script></body></html>)html";

// A page of the shell's own origin. The launcher recorder is its report channel: each
// finding is opened as https://e2e.report/<kind>?<json>.
constexpr const char* kLocalPage = R"html(<!doctype html>
<html><head><title>Corvane</title></head><body>
<script>
  const B = window.__CORVANE_BRIDGE__;
  const report = (kind, data) =>
    B.invoke("plugin:opener|open_url", { url: "https://e2e.report/" + kind + "?" + encodeURIComponent(JSON.stringify(data)) });
  B.invoke("plugin:opener|open_url", { url: "tel:+15551234" }).then(
    () => report("tel", { error: null }), (e) => report("tel", { error: e }));
  B.listen("corvane://resize", (e) => report("event", e)).then(() => report("listening", {}));
  // Arguments with text outside ASCII arrive as the page wrote them.
  B.invoke("plugin:opener|open_url", { url: "https://e2e.report/unicode?caf\u00e9 \u2603 \ud83d\ude00" });
  // Read in the charset its answer names: "café" is four characters.
  report("charset", { set: document.characterSet, length: "café".length });
</script></body></html>)html";

// The fixture reads a page's findings over two channels: `report` waits for what a hosted page
// posts to the test server, while `local_report` digs them out of the addresses handed to the
// launcher, the channel that the page of the shell's own origin uses.
class BridgeE2ETest : public ShellTest {
 protected:
  // The handler captures the bare pointer, so `html` has to outlive the server's use of it; the
  // page constants above have static storage and do.
  void serve_start_page(const char* html) {
    server().on(kAppHost, "/", [html](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html");
    });
  }

  // Returns the whole body, so callers read `value`, `error` or `ctrl` next to `kind`. Pass an
  // earlier report count as `since` when the same kind was already reported, or the old report
  // would answer the wait.
  std::optional<json> report(const std::string& kind, size_t since = 0) {
    auto r = server().wait_for_report([&](const Report& x) { return x.body.value("kind", "") == kind; },
                                      kStepTimeout, since);
    if (!r) return std::nullopt;
    return r->body;
  }

  // The launcher call that reports `kind`, decoded.
  std::optional<json> local_report(const std::string& kind) {
    // The closing "?" belongs to the prefix, so that a kind is matched whole and not as the
    // beginning of a longer one.
    const std::string prefix = "https://e2e.report/" + kind + "?";
    // Launcher calls of different kinds arrive in no fixed order. Each round waits for one call
    // more than the last and searches the list from its start again; a wait that times out means
    // no further call came, and ends the search with nullopt.
    for (size_t n = 1; n < 20; ++n) {
      auto calls = launcher().wait_for_calls(n, kStepTimeout);
      if (!calls) return std::nullopt;
      for (const auto& call : *calls) {
        if (call.size() != 1 || call[0].rfind(prefix, 0) != 0) continue;
        std::string text = call[0].substr(prefix.size());
        std::string decoded;
        for (size_t i = 0; i < text.size(); ++i) {
          // Undoes the page's encodeURIComponent byte by byte: in "%7B" the digits "7B" give 123,
          // which is "{". The extra step of 2 and the loop's own increment together pass the three
          // characters.
          if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
          } else {
            decoded += text[i];
          }
        }
        return json::parse(decoded);
      }
    }
    return std::nullopt;
  }
};

TEST_F(BridgeE2ETest, HostedAppGetsTheStatusAndIsRefusedServiceCommands) {
  profile().mark_first_run_done();
  serve_start_page(kHostedCalls);
  ASSERT_TRUE(start_shell_with_window(default_options()));
  auto status = report("status");
  ASSERT_TRUE(status);
  // nlohmann's default object keeps its keys sorted, so the dumped text does not depend on the
  // order in which the page's JSON named them. A missing `version` would differ from the null
  // expected here.
  EXPECT_EQ(status->at("value").dump(), R"({"state":"none","version":null})");
  auto listen = report("listen");
  ASSERT_TRUE(listen);
  // A call that went through reports no `error`, so the default "" makes the comparison fail
  // instead of passing unnoticed.
  EXPECT_EQ(listen->value("error", ""), "Command plugin:event|listen not allowed by ACL");
  auto fetch = report("fetch");
  ASSERT_TRUE(fetch);
  EXPECT_EQ(fetch->value("error", ""), "Command plugin:http|fetch not allowed by ACL");
  auto unsendable = report("unsendable");
  ASSERT_TRUE(unsendable);
  // Only the word is looked for, since the rest of the message is the script engine's own wording.
  EXPECT_NE(unsendable->value("error", "").find("BigInt"), std::string::npos) << unsendable->dump();
}

TEST_F(BridgeE2ETest, NewTabClicksInTheHostedAppOpenNothing) {
  profile().mark_first_run_done();
  serve_start_page(kHostedLinks);
  auto window = start_shell_with_window(default_options());
  ASSERT_TRUE(window);
  ASSERT_TRUE(report("load"));
  // Taken before the click, so that the wait below sees only reports made after it.
  const size_t since = server().report_count();

  click(*window, 100, 60);  // the target="_blank" link
  auto blank = report("click", since);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->value("prevented", false));

  // A fresh mark is needed because both clicks report the same kind: with `since`, the first
  // click's report would be returned again, with `ctrl` false.
  const size_t before_ctrl = server().report_count();
  activate_window(*window);
  // Y 360 falls inside the plain link, which spans 300 to 450, so this click tests the modifier
  // alone and not a target attribute.
  run_command({"xdotool", "mousemove", "--sync", "--window", std::to_string(*window), "100", "360"});
  // One xdotool run does all three steps in order, so Ctrl is down during the click and is
  // released again before the next command.
  run_command({"xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
  auto ctrl = report("click", before_ctrl);
  ASSERT_TRUE(ctrl);
  EXPECT_TRUE(ctrl->value("ctrl", false));
  EXPECT_TRUE(ctrl->value("prevented", false));

  // Give a navigation, a popup or an external open the time to happen.
  EXPECT_FALSE(server().wait_for_request([](const RecordedRequest& r) { return r.path == "/other"; },
                                         std::chrono::milliseconds(2000)));
  // Checked after the two-second wait above, so a late external open or popup is counted too. Both
  // links lead to /other, which lets that single wait cover both clicks.
  EXPECT_TRUE(launcher().calls().empty());
  EXPECT_EQ(last_shell().windows().size(), 1u);
}

TEST_F(BridgeE2ETest, LocalPageOpensHttpsRefusesTelAndReceivesNativeEvents) {
  // Pages of the shell's own origin are served from web-shell/ next to the binary.
  const fs::path web_shell = env().shell_binary().parent_path() / "web-shell";
  fs::create_directories(web_shell);
  // The process id keeps test runs that share the binary's directory from overwriting each other's
  // page.
  const std::string name = "bridge-e2e-" + std::to_string(::getpid()) + ".html";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the shell is started to load it.
  std::ofstream(web_shell / name) << kLocalPage;
  // A failed ASSERT returns from the test early; the destructor removes the page on that path as
  // well. It uses the error_code overload because an exception must not leave a destructor.
  struct Cleanup {
    fs::path file;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(file, ec);
    }
  } cleanup{web_shell / name};

  ShellOptions options = default_options();
  options.main_url = "corvane://localhost/" + name;
  auto window = start_shell_with_window(options);
  ASSERT_TRUE(window);

  auto tel = local_report("tel");
  ASSERT_TRUE(tel) << last_shell().stderr_text();
  // The refusal reaches the page as a plain string, and the page passes it on through an https
  // address, so this also shows that https addresses are opened.
  EXPECT_EQ(tel->value("error", ""), "Not allowed to open url tel:+15551234");

  // The opener hands the address on as the page gave it: here in UTF-8.
  const std::vector<std::string> unicode = {
      "https://e2e.report/unicode?caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"};
  // This address carries raw text rather than encoded JSON, so `local_report` cannot fetch it. The
  // whole list is searched in each round because other reports may come before it; the comparison
  // is of bytes, with the page's surrogate pair as the four bytes F0 9F 98 80.
  bool opened = false;
  for (size_t n = 1; n <= 3 && !opened; ++n) {
    const auto calls = launcher().wait_for_calls(n, kStepTimeout);
    opened = calls && std::find(calls->begin(), calls->end(), unicode) != calls->end();
  }
  EXPECT_TRUE(opened) << "the address with text outside ASCII did not arrive as written";

  auto charset = local_report("charset");
  ASSERT_TRUE(charset);
  EXPECT_EQ(charset->value("set", ""), "UTF-8");
  // In a single-byte charset the two UTF-8 bytes of "é" would count as two characters, giving 5.
  EXPECT_EQ(charset->value("length", 0), 4);

  // The page reports this once its listen call has resolved. Resizing earlier could emit the event
  // before anyone listens.
  ASSERT_TRUE(local_report("listening"));
  resize_window(*window, 1200, 800);
  auto event = local_report("event");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->value("event", ""), "corvane://resize");
  // `at` throws when a key is absent, which fails the test. The sizes are checked for type only,
  // not against the requested 1200 by 800.
  EXPECT_TRUE(event->at("id").is_number());
  EXPECT_TRUE(event->at("payload").at("width").is_number());
  EXPECT_TRUE(event->at("payload").at("height").is_number());
}

}  // namespace
}  // namespace corvane::e2e
