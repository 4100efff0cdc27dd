#pragma once
// NSScreen: the displays, their frames in AppKit's bottom-left coordinates and their
// backing scale factors.

#include <string>
#include <vector>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// All screens; the first is the primary one, whose bottom-left corner is the origin of
// screen coordinates.
std::vector<id> NSScreen_screens();
NSRect NSScreen_frame(id screen);
double NSScreen_backing_scale_factor(id screen);
std::string NSScreen_name(id screen);

}  // namespace corvane::shell::cocoa
