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

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "shell/runtime.h"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s ROUNDTRIP_JS [backend]\n", argv[0]);
    return 2;
  }
  const bool backend_only = argc == 3 && std::string(argv[2]) == "backend";
  const std::string call =
      backend_only ? "() => fetch('corvane-echo://localhost/invoke', {method: 'POST', body: '{}', headers: {"
                     "'Content-Type': 'application/json', 'rt-command': 'ping', 'rt-callback': '1'}}).then((r) => r.json())"
                   : "() => window.__CORVANE_BRIDGE__.invoke('plugin:app|name')";
  std::stringstream js;
  js << std::ifstream(argv[1]).rdbuf();
  const std::string page = "<!doctype html><html><body><script>" + js.str() +
                           "\nrunRoundTripBench(" + call + ","
                           " (r) => fetch('corvane-bench://localhost/result', {method: 'POST', body: JSON.stringify(r)}));"
                           "</script></body></html>";

  AppConfig config = build_app_config();
  config.plugins.erase("updater");
  auto bridge = bridge::Bridge::create(config);
  if (!bridge) {
    std::fprintf(stderr, "%s\n", bridge.error().message.c_str());
    return 1;
  }
  shell::App* app = nullptr;
  shell::Builder builder;
  builder.schemes["corvane"] = [page](const shell::SchemeRequest&, shell::SchemeResponder respond) {
    shell::SchemeResponse response;
    response.content_type = "text/html";
    response.body = page;
    respond(std::move(response));
  };
  builder.schemes["corvane-bench"] = [&app](const shell::SchemeRequest& request, shell::SchemeResponder respond) {
    std::printf("%s\n", request.body.c_str());
    std::fflush(stdout);
    respond({});
    if (app) app->exit(0);
  };
  builder.schemes["corvane-echo"] = [](const shell::SchemeRequest&, shell::SchemeResponder respond) {
    shell::SchemeResponse response;
    response.content_type = "application/json";
    response.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}};
    response.body = "\"pong\"";
    respond(std::move(response));
  };
  (*bridge)->install(builder);
  builder.setup = [&app](shell::App& a) -> Status {
    app = &a;
    shell::WindowSpec window_spec;
    window_spec.settings.label = "main";
    window_spec.settings.title = "bridge round trips";
    window_spec.settings.url = "corvane://localhost/bench.html";
    auto window = a.create_window(window_spec);
    if (!window) return fail(window.error());
    return {};
  };
  auto runtime = shell::build_runtime(std::move(builder), std::move(config));
  if (!runtime) {
    std::fprintf(stderr, "%s\n", runtime.error().message.c_str());
    return 1;
  }
  return (*runtime)->run([](shell::App&, shell::RunEvent&) {});
}
