/*
 * Asks the system for a minimum version with the patch number fixed at 0, so 10.15 also accepts
 * 10.15.3.
 */
#include "shell/cocoa/cocoa.nsprocessinfo.h"

namespace corvane::shell::cocoa {

bool NSProcessInfo_is_at_least(NSInteger major, NSInteger minor) {
  id info = msg(class_object("NSProcessInfo"), "processInfo"_sel);
  return msg<BOOL>(info, "isOperatingSystemAtLeastVersion:"_sel, OperatingSystemVersion{major, minor, 0}) !=
         NO;
}

}  // namespace corvane::shell::cocoa
