/*
 * Range-checks at full width before narrowing; since All covers the six low bits, 0 to 63 pass.
 */
#include "services/window_state/flags.h"

namespace corvane::window_state {

Result<WindowStateFlags> flags_from_bits(uint64_t bits) {
  if (bits > static_cast<uint64_t>(WindowStateFlags::All)) {
    return fail("Invalid state flags bits: " + std::to_string(bits));
  }
  return static_cast<WindowStateFlags>(bits);
}

}  // namespace corvane::window_state
