/*
 * Exposes icon pixels linked into the program as spans over that data, without copying.
 */
#include "config/window_icon.h"

#include "config/app_config.h"

extern "C" const unsigned char corvane_window_icon_start[];
extern "C" const unsigned char corvane_window_icon_end[];
extern "C" const unsigned char corvane_window_icon_small_start[];
extern "C" const unsigned char corvane_window_icon_small_end[];

namespace corvane {

std::span<const unsigned char> window_icon_rgba() {
  return {corvane_window_icon_start,
          static_cast<size_t>(corvane_window_icon_end - corvane_window_icon_start)};
}

std::vector<WindowIconImage> window_icon_small_sizes() {
  const std::span<const unsigned char> all(
      corvane_window_icon_small_start,
      static_cast<size_t>(corvane_window_icon_small_end - corvane_window_icon_small_start));
  std::vector<WindowIconImage> images;
  size_t offset = 0;
  for (int size : {256, 128, 64, 48, 32, 16}) {
    const size_t bytes = static_cast<size_t>(size) * size * 4;
    // Images lie back to back at four bytes a pixel: 256 takes 262144 bytes, so 128 starts there.
    // Data that ends early yields fewer images, not a span past its end.
    if (offset + bytes > all.size()) break;
    images.push_back({size, all.subspan(offset, bytes)});
    offset += bytes;
  }
  return images;
}

}  // namespace corvane
