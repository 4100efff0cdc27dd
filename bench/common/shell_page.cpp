/*
 * Runs one benchmark page in the real shell and blocks until the program ends. The bridge is
 * created first, the caller's additions and the two page schemes go into the builder, and the
 * bridge is installed last. Setup then opens the window, whose page ends the run by requesting
 * corvane-bench.
 */
#include "shell_page.h"

#include <cstdio>

#include "shell/runtime.h"
#include "url/percent_encode.h"

namespace corvane::bench {

int run_shell_page(AppConfig config, const std::string& title, const std::string& page,
                   const std::function<void(shell::Builder&, bridge::Bridge&)>& extend) {
  auto bridge = bridge::Bridge::create(config);
  if (!bridge) {
    std::fprintf(stderr, "%s\n", bridge.error().message.c_str());
    return 1;
  }
  // Filled in by setup and read by the report handler; both hold a reference to this local, which
  // outlives them in use because run() is called below.
  shell::App* app = nullptr;
  shell::Builder builder;
  extend(builder, **bridge);
  builder.schemes["corvane"] = [page](const shell::SchemeRequest&, shell::SchemeResponder respond) {
    shell::SchemeResponse response;
    response.content_type = "text/html";
    response.body = page;
    respond(std::move(response));
  };
  builder.schemes["corvane-bench"] = [&app](const shell::SchemeRequest& request,
                                            shell::SchemeResponder respond) {
    const auto query = request.uri.find('?');
    // For example, "?%7B%22a%22%3A1%7D" prints {"a":1}; an address without a query prints an empty
    // line.
    const std::string report =
        query == std::string::npos ? "" : url::percent_decode(request.uri.substr(query + 1));
    std::printf("%s\n", report.c_str());
    std::fflush(stdout);
    // Answered before the exit is requested, so the page's fetch is not left without a response.
    respond({});
    if (app) app->exit(0);
  };
  (*bridge)->install(builder);
  builder.setup = [&app, title](shell::App& a) -> Status {
    app = &a;
    shell::WindowSpec window_spec;
    window_spec.settings.label = "main";
    window_spec.settings.title = title;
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

}  // namespace corvane::bench
