// Fuzzes a bridge call as the transport scheme receives it, sent by a webview of the
// shell. Input: "<method> <committed page URL>\n", then "name: value" header lines, an
// empty line and the call's arguments (the value of the arguments header). A header value
// "$KEY" stands for this launch's invoke key, so that calls get past the key check. No call
// may be answered twice, and a JSON answer must be JSON.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "fake_shell.h"

using namespace corvane;

namespace {

std::string_view next_line(std::string_view& text) {
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

shell::SchemeRequest read_request(std::string_view text, const std::string& key, std::string& page_url) {
  shell::SchemeRequest request;
  request.uri = "corvane-ipc://localhost/invoke";
  const std::string_view first = next_line(text);
  const size_t space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  page_url = space == std::string_view::npos ? "" : std::string(first.substr(space + 1));
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(line.substr(0, colon), value == "$KEY" ? std::string_view(key) : value);
  }
  if (!text.empty()) request.headers.emplace_back(bridge::kArgsHeader, text);
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const AppConfig config = build_app_config();
  auto bridge = bridge::Bridge::create(config);
  if (!bridge) std::abort();
  shell::Builder builder;
  builder.schemes["corvane"] = [](const shell::SchemeRequest&, shell::SchemeResponder r) { r({}); };
  (*bridge)->install(builder);
  auto runtime = fake::build_fake_runtime(std::move(builder), config);
  if (!runtime) std::abort();
  fake::FakeApp& app = (*runtime)->fake_app();

  std::string page_url;
  shell::SchemeRequest request = read_request(std::string_view(reinterpret_cast<const char*>(data), size),
                                              (*bridge)->invoke_key(), page_url);
  shell::WindowSpec window_spec;
  window_spec.settings.label = "main";
  window_spec.settings.url = page_url;
  if (!app.create_window(window_spec)) std::abort();
  app.fake_window("main")->fake_webview().commit(page_url);
  request.webview_label = "main";
  request.window_label = "main";

  auto answers = std::make_shared<int>(0);
  app.builder().schemes.at(std::string(bridge::kTransportScheme))(
      request, [answers](shell::SchemeResponse response) {
        ++*answers;
        if (response.content_type == "application/json" &&
            nlohmann::json::parse(response.body, nullptr, false).is_discarded()) {
          std::abort();
        }
      });
  for (int turn = 0; turn < 8 && app.run_pending_tasks() > 0;) ++turn;
  if (*answers > 1) std::abort();
  return 0;
}
