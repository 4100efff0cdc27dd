// The shell's side of the round-trip benchmark: the real bridge on the real backend. A
// page of the shell's own origin in window "main" runs roundtrip.js, calling
// "plugin:app|name" through window.__CORVANE_BRIDGE__ (transport scheme, invoke key,
// permission check, dispatch, answer in the scheme response). The report is printed and
// the program quits.
//
// With "backend" the page instead calls a scheme of the same backend that answers at once,
// as minimal_roundtrip does: the shell's transport without the bridge, to tell the two
// costs apart.
//
// usage: bridge_roundtrip ROUNDTRIP_JS [backend]

#include <cstdio>
#include <fstream>
#include <sstream>

#include "shell_page.h"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s ROUNDTRIP_JS [backend]\n", argv[0]);
    return 2;
  }
  const bool backend_only = argc == 3 && std::string(argv[2]) == "backend";
  const std::string call =
      backend_only
          ? "() => fetch('corvane-echo://localhost/invoke?' + (++sent), {cache: 'no-store', headers: {"
            "'rt-command': 'ping', 'rt-callback': '1', 'rt-args': '{}'}}).then((r) => r.json())"
          : "() => window.__CORVANE_BRIDGE__.invoke('plugin:app|name')";
  std::stringstream js;
  js << std::ifstream(argv[1]).rdbuf();
  const std::string page = "<!doctype html><html><body><script>" + js.str() + "\nlet sent = 0;" +
                           "\nrunRoundTripBench(" + call + ", " + std::string(bench::kReportFunction) +
                           ");</script></body></html>";

  AppConfig config = build_app_config();
  config.plugins.erase("updater");
  return bench::run_shell_page(
      std::move(config), "bridge round trips", page, [](shell::Builder& builder, bridge::Bridge&) {
        builder.schemes["corvane-echo"] = [](const shell::SchemeRequest&, shell::SchemeResponder respond) {
          shell::SchemeResponse response;
          response.content_type = "application/json";
          response.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}};
          response.body = "\"pong\"";
          respond(std::move(response));
        };
      });
}
