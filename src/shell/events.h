#pragma once

#include <string>

#include "shell/geometry.h"

namespace corvane::shell {

enum class WindowEventKind {
  CloseRequested,
  Moved,
  Resized,
  Destroyed,
  Focused,
  Blurred,
  ScaleFactorChanged,
  ThemeChanged,
};

struct WindowEvent {
  WindowEventKind kind{};
  PhysicalPosition position{};  // Moved: the new outer position
  PhysicalSize size{};          // Resized: the new inner size
  double scale_factor = 1.0;    // ScaleFactorChanged
};

enum class RunEventKind {
  Ready,          // the event loop is about to start
  ExitRequested,  // the application is going to quit; a handler may prevent it
  Exit,           // the loop is ending; the decision is final
};

struct RunEvent {
  RunEventKind kind{};
  int exit_code = 0;
  // ExitRequested only: set to true to keep the application running.
  bool* prevent_exit = nullptr;
};

}  // namespace corvane::shell
