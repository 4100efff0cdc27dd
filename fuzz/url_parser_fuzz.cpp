// Fuzzes the URL parser: any bytes, optionally "input\nbase". A URL that parses must
// serialize to an href that parses back to itself, and form-urlencoded pairs must
// survive a serialize/parse round trip.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/url.h"

using corvane::url::Url;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t newline = bytes.find('\n');
  const std::string_view input = bytes.substr(0, newline);

  auto url = Url::parse(bytes);
  if (newline != std::string_view::npos) {
    auto base = Url::parse(bytes.substr(newline + 1));
    if (base) url = Url::parse(input, &*base);
  }
  if (url) {
    auto again = Url::parse(url->href());
    if (!again || again->href() != url->href()) std::abort();
    (void)url->origin();
    url->set_search(input);
    url->set_hash(input);
    auto after_setters = Url::parse(url->href());
    if (!after_setters || after_setters->href() != url->href()) std::abort();
  }

  const auto pairs = corvane::url::parse_form_urlencoded(bytes);
  if (corvane::url::parse_form_urlencoded(corvane::url::serialize_form_urlencoded(pairs)) != pairs) {
    std::abort();
  }
  return 0;
}
