#pragma once
// The page zoom levels the shell steps through: 50% to 300%, with 100% the default.

namespace corvane::shell {

inline constexpr double kDefaultZoom = 1.0;
inline constexpr double kMinimumZoom = 0.5;
inline constexpr double kMaximumZoom = 3.0;

// The next level up or down from `level`; a level between steps goes to the nearest step in
// that direction, and the ends stay where they are.
double zoom_step(double level, bool in);

// `level` brought into 50%-300%; anything that is not a finite number is the default.
double clamp_zoom(double level);

}  // namespace corvane::shell
