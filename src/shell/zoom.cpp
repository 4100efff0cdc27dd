#include "shell/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::shell {

namespace {

constexpr std::array<double, 13> kSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels this close are the same step (a level read back from a file, a float sum).
constexpr double kSameStep = 0.001;

}  // namespace

double zoom_step(double level, bool in) {
  level = clamp_zoom(level);
  if (in) {
    for (double step : kSteps) {
      if (step > level + kSameStep) return step;
    }
    return kSteps.back();
  }
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
    if (*it < level - kSameStep) return *it;
  }
  return kSteps.front();
}

double clamp_zoom(double level) {
  if (!std::isfinite(level)) return kDefaultZoom;
  return std::clamp(level, kMinimumZoom, kMaximumZoom);
}

}  // namespace corvane::shell
