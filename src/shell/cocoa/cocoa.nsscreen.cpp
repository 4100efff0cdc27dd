/*
 * Reads the attached screens and their properties from AppKit, in points and unconverted.
 */
#include "shell/cocoa/cocoa.nsscreen.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

// Keeps AppKit's order, on which the lookup of the primary screen relies. The pointers are not
// retained, so fetch them anew rather than store them.
std::vector<id> NSScreen_screens() {
  std::vector<id> out;
  id screens = msg(class_object("NSScreen"), "screens"_sel);
  const NSUInteger count = NSArray_count(screens);
  for (NSUInteger i = 0; i < count; ++i) out.push_back(NSArray_at(screens, i));
  return out;
}

NSRect NSScreen_frame(id screen) { return msg_stret<NSRect>(screen, "frame"_sel); }

double NSScreen_backing_scale_factor(id screen) { return msg<CGFloat>(screen, "backingScaleFactor"_sel); }

std::string NSScreen_name(id screen) {
  // localizedName exists from macOS 10.15 on.
  if (!responds_to(screen, "localizedName"_sel)) return {};
  // An empty name, as on older systems, makes list_monitors put a numbered one in its place.
  return NSString_to_std(msg(screen, "localizedName"_sel));
}

}  // namespace corvane::shell::cocoa
