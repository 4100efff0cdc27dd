#pragma once
// The default window icon scaled down at build time, for window systems that take small
// icons only. The full-size image is window_icon_rgba() (config/app_config.h).

#include <span>
#include <vector>

namespace corvane {

struct WindowIconImage {
  int size;  // width and height in pixels
  std::span<const unsigned char> rgba;
};

// Largest first: 256, 128, 64, 48, 32 and 16 pixels square.
std::vector<WindowIconImage> window_icon_small_sizes();

}  // namespace corvane
