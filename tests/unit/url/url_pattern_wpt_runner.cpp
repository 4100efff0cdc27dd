// Runs a URL Pattern data file in the format of the web-platform-tests
// urlpatterntestdata.json against UrlPattern and prints "N passed, N failed". There are
// no expected failures: the ECMAScript features PCRE2 lacks that the data uses (class
// set operations) are rewritten before PCRE2 sees them.

#include <iostream>
#include <string>
#include <vector>

#include "url/url.h"
#include "url/url_pattern.h"
#include "wpt_json.h"

namespace {

using corvane::url::UrlPattern;
using corvane::url::UrlPatternComponentResult;
using corvane::url::UrlPatternInit;
using corvane::url::UrlPatternOptions;
using corvane::url::UrlPatternResult;
using nlohmann::json;

constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

UrlPatternInit init_from_json(const json& object) {
  UrlPatternInit init;
  auto take = [&](const char* key, std::optional<std::string>& slot) {
    if (object.contains(key)) slot = object[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

std::string pattern_component(const UrlPattern& pattern, const std::string& name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& result, const std::string& name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// Builds the pattern the way the data's constructor arguments describe it.
corvane::Result<UrlPattern> construct(const json& args) {
  UrlPatternOptions options;
  std::optional<std::string> base;
  // The constructor's overloads: (input, baseURL, options) or (input, options); an
  // argument after the options is ignored.
  size_t options_index = 1;
  if (args.size() > 1 && args[1].is_string()) {
    base = args[1].get<std::string>();
    options_index = 2;
  }
  if (args.size() > options_index && args[options_index].is_object()) {
    options.ignore_case = args[options_index].value("ignoreCase", false);
  }
  if (args.empty() || args[0].is_object()) {
    if (base) return corvane::fail("a base URL cannot be given with an init object");
    return UrlPattern::from_init(args.empty() ? UrlPatternInit{} : init_from_json(args[0]), options);
  }
  return UrlPattern::parse(args[0].get<std::string>(), base, options);
}

bool in_list(const json& entry, const char* key, const std::string& component) {
  if (!entry.contains(key)) return false;
  for (const auto& item : entry[key]) {
    if (item == component) return true;
  }
  return false;
}

// The component pattern strings the data expects, with the defaults its harness fills in.
std::string expected_component(const json& entry, const std::string& component) {
  const json& args = entry["pattern"];
  if (entry.contains("expected_obj") && entry["expected_obj"].contains(component)) {
    return entry["expected_obj"][component].get<std::string>();
  }
  if (in_list(entry, "exactly_empty_components", component)) return "";
  const bool init_arg = !args.empty() && args[0].is_object();
  if (init_arg && args[0].contains(component) && !args[0][component].get<std::string>().empty()) {
    return args[0][component].get<std::string>();
  }
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  if (init_arg) {
    for (const auto& name : earlier.at(component)) {
      if (args[0].contains(name)) return "*";
    }
  }
  std::optional<std::string> base;
  if (init_arg && args[0].contains("baseURL")) base = args[0]["baseURL"].get<std::string>();
  if (args.size() > 1 && args[1].is_string()) base = args[1].get<std::string>();
  if (base && component != "username" && component != "password") {
    auto url = corvane::url::Url::parse(*base);
    if (!url) return "<base does not parse>";
    if (component == "protocol") return std::string(url->scheme());
    if (component == "hostname") return url->hostname();
    if (component == "port") return url->port();
    if (component == "pathname") return url->pathname();
    if (component == "search") return url->search().empty() ? "" : url->search().substr(1);
    if (component == "hash") return url->hash().empty() ? "" : url->hash().substr(1);
  }
  return "*";
}

std::string run_case(const json& entry) {
  auto pattern = construct(entry["pattern"]);
  if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
    return pattern ? "constructed, expected an error" : "";
  }
  if (!pattern) return "constructor failed: " + pattern.error().message;
  std::string problems;
  for (const std::string component : kComponents) {
    const std::string expected = expected_component(entry, component);
    const std::string actual = pattern_component(*pattern, component);
    if (expected != actual) {
      problems += " " + component + "=" + json(actual).dump() + " (want " + json(expected).dump() + ")";
    }
  }
  if (!entry.contains("inputs")) return problems;

  const json& inputs = entry["inputs"];
  const bool init_input = inputs.empty() || inputs[0].is_object();
  std::optional<std::string> input_base;
  if (inputs.size() > 1) input_base = inputs[1].get<std::string>();
  if (entry["expected_match"] == "error") {
    if (!(init_input && input_base)) problems += " matched, expected an error";
    return problems;
  }
  std::optional<UrlPatternResult> result;
  bool tested = false;
  if (init_input) {
    const UrlPatternInit init = inputs.empty() ? UrlPatternInit{} : init_from_json(inputs[0]);
    tested = pattern->test(init);
    result = pattern->exec(init);
  } else {
    tested = pattern->test(inputs[0].get<std::string>(), input_base);
    result = pattern->exec(inputs[0].get<std::string>(), input_base);
  }
  const json& expected = entry["expected_match"];
  if (tested != !expected.is_null()) problems += " test() gave " + std::to_string(tested);
  if (expected.is_null()) {
    if (result) problems += " exec() matched";
    return problems;
  }
  if (!result) return problems + " exec() did not match";
  if (expected.contains("inputs")) {
    const json& want = expected["inputs"];
    if (want.size() != result->inputs.size()) problems += " inputs length differs";
    for (size_t i = 0; i < want.size() && i < result->inputs.size(); ++i) {
      if (want[i].is_string()) {
        const auto* text = std::get_if<std::string>(&result->inputs[i]);
        if (!text || *text != want[i].get<std::string>())
          problems += " inputs[" + std::to_string(i) + "] differs";
      } else if (const auto* init = std::get_if<UrlPatternInit>(&result->inputs[i])) {
        if (!(*init == init_from_json(want[i]))) problems += " inputs[" + std::to_string(i) + "] differs";
      }
    }
  }
  for (const std::string component : kComponents) {
    json want;
    if (expected.contains(component)) {
      want = expected[component];
    } else {
      want = {{"input", ""}, {"groups", json::object()}};
      if (!in_list(entry, "exactly_empty_components", component)) want["groups"]["0"] = "";
    }
    const UrlPatternComponentResult& got = result_component(*result, component);
    json got_json = {{"input", got.input}, {"groups", json::object()}};
    for (const auto& [name, value] : got.groups) {
      got_json["groups"][name] = value ? json(*value) : json(nullptr);
    }
    if (got_json != want) problems += " " + component + "=" + got_json.dump();
  }
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <urlpatterntestdata.json>\n";
    return 2;
  }
  int passed = 0;
  int failed = 0;
  try {
    for (const json& entry : corvane::url::testing::load_wpt_json(argv[1])) {
      if (!entry.is_object() || !entry.contains("pattern")) continue;
      const std::string problems = run_case(entry);
      if (problems.empty()) {
        ++passed;
      } else {
        ++failed;
        std::cout << "FAIL " << entry.dump() << " ->" << problems << "\n";
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
