#pragma once
// Sizes and positions. Logical pixels are what window settings use; physical pixels
// (logical times the scale factor) are what the window-state file stores.

#include <cstdint>
#include <string>

namespace corvane::shell {

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;  // top-left corner of the monitor's rectangle
  PhysicalSize size;
  double scale_factor = 1.0;
};

}  // namespace corvane::shell
