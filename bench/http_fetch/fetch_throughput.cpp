// The shell's side of the body-read benchmark: the real bridge and fetch service on the
// real backend. A page of the shell's own origin in window "main" runs body_read.js over
// "plugin:http|fetch", "fetch_send" and "fetch_read_body" against URL (admitted to the
// fetch scope for this run); the report is printed and the program quits.
//
// usage: fetch_throughput BODY_READ_JS URL CA_FILE

#include <cstdio>
#include <fstream>
#include <sstream>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "net/runtime.h"
#include "services/http_fetch/service.h"
#include "shell/runtime.h"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BODY_READ_JS URL CA_FILE\n", argv[0]);
    return 2;
  }
  std::stringstream js;
  js << std::ifstream(argv[1]).rdbuf();
  const std::string url = argv[2];
  const std::string page =
      "<!doctype html><html><body><script>" + js.str() +
      "\nconst B = window.__CORVANE_BRIDGE__;"
      "\nrunBodyReadBench("
      "\n  async () => {"
      "\n    const rid = await B.invoke('plugin:http|fetch', {clientConfig: {method: 'GET', url: '" + url +
      "', headers: []}});"
      "\n    return (await B.invoke('plugin:http|fetch_send', {rid})).rid;"
      "\n  },"
      "\n  (rid) => B.invoke('plugin:http|fetch_read_body', {rid}),"
      "\n  (r) => fetch('corvane-bench://localhost/result', {method: 'POST', body: JSON.stringify(r)}));"
      "\n</script></body></html>";

  AppConfig config = build_app_config();
  config.plugins.erase("updater");
  for (auto& capability : config.capabilities)
    for (auto& permission : capability.permissions)
      if (permission.identifier == "http:default") permission.allow.push_back(url);
  auto bridge = bridge::Bridge::create(config);
  if (!bridge) {
    std::fprintf(stderr, "%s\n", bridge.error().message.c_str());
    return 1;
  }
  shell::App* app = nullptr;
  shell::Builder builder;
  http_fetch::install(builder, **bridge, http_fetch::TestRouting{std::nullopt, argv[3]});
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
  (*bridge)->install(builder);
  builder.setup = [&app](shell::App& a) -> Status {
    app = &a;
    shell::WindowSpec window_spec;
    window_spec.settings.label = "main";
    window_spec.settings.title = "fetch body read";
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
