#pragma once
// data: URLs answered locally, the way a browser's fetch reads them: media type, optional
// base64, percent-decoded bytes.

#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::http_fetch {

struct DataUrl {
  std::string url;         // the URL as parsed
  std::string media_type;  // serialized, e.g. "text/plain;charset=US-ASCII"
  std::string body;
};

inline constexpr std::string_view kDataUrlProcessError = "failed to process data url";
inline constexpr std::string_view kDataUrlDecodeError = "failed to decode data url into bytes";

// Fails with kDataUrlProcessError when the URL is no data URL (no comma, does not parse),
// with kDataUrlDecodeError when its base64 body does not decode.
Result<DataUrl> decode_data_url(std::string_view url);

}  // namespace corvane::http_fetch
