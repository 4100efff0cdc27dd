// Runs a URL parser data file in the format of the web-platform-tests urltestdata.json
// (or toascii.json) against Url::parse and prints "N passed, N failed".

#include <iostream>
#include <optional>
#include <string>

#include "url/form_urlencoded.h"
#include "url/url.h"
#include "wpt_json.h"

namespace {

using corvane::url::Url;
using nlohmann::json;

struct Tally {
  int passed = 0;
  int failed = 0;

  void record(bool ok, const std::string& what) {
    if (ok) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAIL " << what << "\n";
    }
  }
};

std::string describe(const json& entry) { return entry.dump(); }

// A case's base URL: a null "base" and a missing one both mean none.
std::optional<std::string> base_of(const json& entry) {
  const auto base = entry.find("base");
  if (base == entry.end() || base->is_null()) return std::nullopt;
  return base->get<std::string>();
}

// One urltestdata.json case: parse input against base, then compare every getter.
void run_url_case(const json& entry, Tally& tally) {
  corvane::Result<Url> url = corvane::fail("base did not parse");
  if (const auto base_text = base_of(entry)) {
    auto base = Url::parse(*base_text);
    if (base) url = Url::parse(entry.at("input").get<std::string>(), &*base);
  } else {
    url = Url::parse(entry.at("input").get<std::string>());
  }
  if (entry.value("failure", false)) {
    tally.record(!url, describe(entry) + " -> parsed as " + (url ? url->href() : ""));
    return;
  }
  if (!url) {
    tally.record(false, describe(entry) + " -> " + url.error().message);
    return;
  }
  std::string mismatches;
  auto check = [&](const char* key, const std::string& actual) {
    if (entry.contains(key) && entry[key].get<std::string>() != actual) {
      mismatches += std::string(" ") + key + "=" + json(actual).dump();
    }
  };
  check("href", url->href());
  check("protocol", url->protocol());
  check("username", url->username());
  check("password", url->password());
  check("host", url->host());
  check("hostname", url->hostname());
  check("port", url->port());
  check("pathname", url->pathname());
  check("search", url->search());
  check("hash", url->hash());
  check("origin", url->origin());
  if (entry.contains("searchParams")) {
    check("searchParams", corvane::url::serialize_form_urlencoded(
                              corvane::url::parse_form_urlencoded(url->query().value_or(""))));
  }
  tally.record(mismatches.empty(), describe(entry) + " ->" + mismatches);
}

// One toascii.json case: the input as the host of an https URL.
void run_host_case(const json& entry, Tally& tally) {
  const std::string input = entry["input"].get<std::string>();
  auto url = Url::parse("https://" + input + "/x");
  if (entry["output"].is_null()) {
    tally.record(!url, describe(entry) + " -> parsed as " + (url ? url->href() : ""));
    return;
  }
  const std::string expected = entry["output"].get<std::string>();
  const bool ok = url && url->host() == expected && url->hostname() == expected && url->pathname() == "/x" &&
                  url->href() == "https://" + expected + "/x";
  tally.record(ok, describe(entry) + " -> " + (url ? url->href() : url.error().message));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <urltestdata.json | toascii.json>\n";
    return 2;
  }
  Tally tally;
  try {
    for (const json& entry : corvane::url::testing::load_wpt_json(argv[1])) {
      if (!entry.is_object()) continue;  // comment lines
      if (entry.contains("output")) {
        run_host_case(entry, tally);
      } else {
        run_url_case(entry, tally);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
  return tally.failed == 0 ? 0 : 1;
}
