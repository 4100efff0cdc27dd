#pragma once
// Whether the web engine's DMA-BUF renderer can draw on this machine. Where it cannot, the
// engine shows a blank window unless it is told to render another way before it starts
// (WEBKIT_DISABLE_DMABUF_RENDERER=1).

#include <optional>
#include <string>

namespace corvane::shell {

struct GraphicsFacts {
  // The user set WEBKIT_DISABLE_DMABUF_RENDERER, to any value: theirs is the last word.
  bool user_chose = false;
  // A DRM render node (/dev/dri/renderD*) exists.
  bool render_node = false;
  // NVIDIA's proprietary kernel driver is loaded.
  bool nvidia_proprietary = false;
};

// Why the DMA-BUF renderer must be turned off; nullopt when it may run (or the user chose).
std::optional<std::string> dmabuf_renderer_off_reason(const GraphicsFacts& facts);

}  // namespace corvane::shell
