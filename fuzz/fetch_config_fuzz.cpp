// Fuzzes the decoding of the fetch command's argument: any JSON a page may send.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "services/http_fetch/fetch_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) (void)corvane::http_fetch::decode_fetch_config(value);
  return 0;
}
