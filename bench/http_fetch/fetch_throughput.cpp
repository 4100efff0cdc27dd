// The shell's side of the body-read benchmark: the real bridge and fetch service on the
// real backend. A page of the shell's own origin in window "main" runs body_read.js over
// "plugin:http|fetch", "fetch_send" and "fetch_read_body" against URL (admitted to the
// fetch scope for this run); the report is printed and the program quits.
//
// usage: fetch_throughput BODY_READ_JS URL CA_FILE

#include <cstdio>
#include <fstream>
#include <sstream>

#include "services/http_fetch/service.h"
#include "shell_page.h"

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
      "\n    const rid = await B.invoke('plugin:http|fetch', {clientConfig: {method: 'GET', url: '" +
      url +
      "', headers: []}});"
      "\n    return (await B.invoke('plugin:http|fetch_send', {rid})).rid;"
      "\n  },"
      "\n  (rid) => B.invoke('plugin:http|fetch_read_body', {rid}),"
      "\n  " +
      std::string(bench::kReportFunction) +
      ");"
      "\n</script></body></html>";

  AppConfig config = build_app_config();
  config.plugins.erase("updater");
  for (auto& capability : config.capabilities)
    for (auto& permission : capability.permissions)
      if (permission.identifier == "http:default") permission.allow.push_back(url);
  const std::string ca_file = argv[3];
  return bench::run_shell_page(
      std::move(config), "fetch body read", page,
      [&ca_file](shell::Builder& builder, bridge::Bridge& bridge) {
        http_fetch::install(builder, bridge, http_fetch::TestRouting{std::nullopt, ca_file});
      });
}
