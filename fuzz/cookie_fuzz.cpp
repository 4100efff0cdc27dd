// Fuzzes the cookie store's two inputs: Set-Cookie values (one per line, received for a
// fixed https request) and the ".cookies" file. What the store keeps must survive being
// written to the file and read back: the same file text and the same Cookie header.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "services/http_fetch/cookie.h"
#include "services/http_fetch/cookie_store.h"
#include "services/http_fetch/public_suffix.h"

using namespace corvane::http_fetch;
using namespace std::chrono;

namespace {

const Time kNow = sys_days{year{2026} / 3 / 1} + hours{12};

void expect_same_after_reload(const CookieStore& store, const CookieRequest& request) {
  const std::string file = store.to_json(kNow);
  CookieStore reloaded;
  reloaded.load_json(file, kNow);
  if (reloaded.to_json(kNow) != file) std::abort();
  if (reloaded.cookie_header(request, kNow) != store.cookie_header(request, kNow)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CookieRequest request{true, "www.example.com", "/docs/a"};

  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    // A cookie the store keeps goes to the file in its Set-Cookie form, which must read
    // back the same. (Others need not: "Domain=..a" keeps ".a", which no host matches.)
    auto cookie = parse_set_cookie(line);
    if (cookie && make_cookie(*cookie, request, kNow, is_public_suffix)) {
      const std::string form = cookie->to_string();
      auto again = parse_set_cookie(form);
      if (!again || again->to_string() != form) std::abort();
    }
    lines.emplace_back(line);
    start = end + 1;
  }

  CookieStore received;
  received.store(request, lines, kNow);
  expect_same_after_reload(received, request);

  CookieStore loaded;
  loaded.load_json(text, kNow);
  expect_same_after_reload(loaded, request);
  return 0;
}
