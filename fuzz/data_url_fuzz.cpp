// Fuzzes data: URLs as the fetch service answers them. A URL that decodes must decode the
// same way from the URL it reports.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/http_fetch/data_url.h"

using corvane::http_fetch::decode_data_url;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = decode_data_url(text);
  if (!decoded) return 0;
  auto again = decode_data_url(decoded->url);
  if (!again || again->media_type != decoded->media_type || again->body != decoded->body) std::abort();
  return 0;
}
