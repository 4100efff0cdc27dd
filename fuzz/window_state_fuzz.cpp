// Fuzzes the ".window-state.json" file as a later start reads it. A file that parses must
// be written and read back to the same records.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/window_state/state_file.h"

using namespace corvane::window_state;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cache = parse_window_states(text);
  if (!cache) return 0;
  auto written = serialize_window_states(*cache);
  if (!written) std::abort();
  auto again = parse_window_states(*written);
  if (!again || *again != *cache) std::abort();
  return 0;
}
