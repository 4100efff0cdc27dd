// Fuzzes what the update feed answers: the manifest JSON and the version and date texts
// inside it. A version that parses must print back to the same version.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "services/updater/manifest.h"
#include "services/updater/version.h"

using namespace corvane::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)check_rfc3339(text);
  if (auto version = Version::parse(strip_v(text))) {
    auto again = Version::parse(version->to_string());
    if (!again || *again != *version) std::abort();
  }

  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return 0;
  if (auto manifest = Manifest::parse(document)) {
    if (manifest->platforms.has_value() == manifest->package.has_value()) std::abort();
  }
  return 0;
}
