/*
 * Tests the facts in order of precedence: the user's choice silences the other two, and a missing
 * render node is reported before the driver.
 */
#include "shell/renderer_choice.h"

namespace corvane::shell {

std::optional<std::string> dmabuf_renderer_off_reason(const GraphicsFacts& facts) {
  if (facts.user_chose) return std::nullopt;
  if (!facts.render_node) return std::string("there is no DRM render node");
  if (facts.nvidia_proprietary) return std::string("NVIDIA's proprietary driver is loaded");
  return std::nullopt;
}

}  // namespace corvane::shell
