// corvane-demo --shell <corvane-desktop-test> [--home <folder>]
//
// Runs the shell against a local demo of the hosted app: the fixture server serves the
// pages under demo/web for app.corvane.com, the sign-in host, the payment host and the
// update feed; the forwarding proxy takes every host name the engine asks for there; the
// engine trusts a CA made now in a scratch folder. Nothing leaves the machine and nothing
// of the system's (trust store, /etc/hosts) changes. Without --home the shell gets a fresh
// home in the scratch folder. External opening goes to a recorder, and the terminal says
// what would have been opened. The scratch folder goes when the demo ends, also on Ctrl+C.

#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/certificates.h"
#include "e2e/fixture_server.h"
#include "e2e/forwarding_proxy.h"
#include "e2e/launcher_recorder.h"
#include "e2e/shell.h"
#include "e2e/temp_dir.h"
#include "narration.h"

namespace {

using corvane::demo::printable;
namespace e2e = corvane::e2e;

volatile std::sig_atomic_t stop_signal = 0;
// The update feed's path on the demo's download host (demo/web/downloads.corvane.com).
constexpr const char* kFeedPath = "/corvane-desktop/latest.json";

void on_stop_signal(int signal) { stop_signal = signal; }

struct Arguments {
  std::string shell;
  std::optional<std::filesystem::path> home;
};

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--shell") {
      args.shell = argv[i + 1];
    } else if (name == "--home") {
      args.home = std::filesystem::absolute(argv[i + 1]);
    } else {
      return std::nullopt;
    }
  }
  if (args.shell.empty() || argc % 2 == 0) return std::nullopt;
  return args;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void say(const std::string& line) { std::cout << "demo: " << line << std::endl; }

// The demo's own answers beside the static pages: the project's icon, and what the shell
// wrote about the window's place, which a page cannot read by itself.
void add_handlers(e2e::FixtureServer& server, const e2e::ShellProfile& profile) {
  server.on("*", "/demo/icon.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(read_file(CORVANE_ICON_FILE), "image/png");
  });
  server.on("127.0.0.1", kFeedPath, [&server](const httplib::Request&, httplib::Response& res) {
    server.serve_fixture("downloads.corvane.com", kFeedPath, res);
  });
  const auto state_file = profile.config_dir() / ".window-state.json";
  server.on("app.corvane.com", "/demo/window-state",
            [state_file](const httplib::Request&, httplib::Response& res) {
              std::error_code ec;
              if (!std::filesystem::is_regular_file(state_file, ec)) {
                res.set_content("nothing saved yet: the shell saves the window's place when it closes",
                                "text/plain");
                return;
              }
              res.set_content(read_file(state_file), "application/json");
            });
}

// Prints what happened since the last call: the pages' lines, the recorder's calls and the
// shell's own standard error.
class Narrator {
 public:
  Narrator(e2e::FixtureServer& server, const e2e::LauncherRecorder& launcher, const e2e::Shell& shell)
      : server_(server), launcher_(launcher), shell_(shell) {}

  void catch_up() {
    const auto reports =
        server_.report_count() == reports_seen_ ? std::vector<e2e::Report>() : server_.reports();
    for (; reports_seen_ < reports.size(); ++reports_seen_) {
      const auto& body = reports[reports_seen_].body;
      if (body.is_object() && body.contains("say") && body["say"].is_string()) {
        say(printable(reports[reports_seen_].host + ": " + body["say"].get<std::string>()));
      }
    }
    const auto calls = launcher_.calls();
    for (; calls_seen_ < calls.size(); ++calls_seen_) say(corvane::demo::describe_open(calls[calls_seen_]));
    const std::string errors = shell_.stderr_text();
    if (errors.size() > stderr_seen_) {
      std::cerr << errors.substr(stderr_seen_) << std::flush;
      stderr_seen_ = errors.size();
    }
  }

 private:
  e2e::FixtureServer& server_;
  const e2e::LauncherRecorder& launcher_;
  const e2e::Shell& shell_;
  size_t reports_seen_ = 0;
  size_t calls_seen_ = 0;
  size_t stderr_seen_ = 0;
};

int run_demo(const Arguments& args) {
  e2e::TempDir scratch("corvane-demo");
  say("scratch folder " + scratch.path().string() + " (removed when the demo ends)");

  const auto certificates = e2e::TestCertificates::create(scratch.path() / "tls");
  e2e::FixtureServer server(certificates, CORVANE_DEMO_WEB_DIR);
  e2e::ForwardingProxy proxy(server.https_port(), server.http_port());
  e2e::LauncherRecorder launcher(scratch.path() / "launcher");

  std::optional<e2e::ShellProfile> profile;
  if (args.home) {
    profile.emplace(*args.home);
    say("home folder " + args.home->string() + " (kept)");
  } else {
    profile.emplace(scratch.path() / "home");
    // A fresh home would open the first-run page; the demo starts on its start page.
    profile->mark_first_run_done();
  }
  add_handlers(server, *profile);
  if (stop_signal != 0) return 128 + stop_signal;

  e2e::ShellOptions options;
  options.launcher = launcher.program();
  // The updater's HTTP client takes no proxy from the environment, so the demo's feed is
  // named by the server's loopback address, which the demo certificate covers.
  options.env["WEX_UPDATE_FEED"] = "https://127.0.0.1:" + std::to_string(server.https_port()) + kFeedPath;
  e2e::Shell shell({args.shell, proxy.url(), certificates.ca_cert}, *profile, options,
                   scratch.path() / "shell");
  say("the shell runs against the local demo of https://app.corvane.com/ (no network); Ctrl+C ends it");

  Narrator narrator(server, launcher, shell);
  while (stop_signal == 0) {
    narrator.catch_up();
    const auto status = shell.wait_for_exit(std::chrono::milliseconds(100));
    // Ctrl+C also ends a virtual display started in the same terminal, and the shell with it.
    if (stop_signal != 0) break;
    if (status) {
      narrator.catch_up();
      say("the shell ended: " + status->describe());
      return status->success() ? 0 : 1;
    }
  }
  say("stopping");
  shell.stop();
  narrator.catch_up();
  return 128 + stop_signal;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = parse_arguments(argc, argv);
  if (!args) {
    std::cerr << "usage: corvane-demo --shell <corvane-desktop-test> [--home <folder>]\n";
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  try {
    return run_demo(*args);
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what() << "\n";
    return 1;
  }
}
