#include "config/app_config.h"

extern "C" const unsigned char corvane_window_icon_start[];
extern "C" const unsigned char corvane_window_icon_end[];

namespace corvane {

std::span<const unsigned char> window_icon_rgba() {
  return {corvane_window_icon_start, static_cast<size_t>(corvane_window_icon_end - corvane_window_icon_start)};
}

}  // namespace corvane
