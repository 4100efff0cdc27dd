#pragma once
// NSProcessInfo: the system the process runs on.

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// Whether the running macOS is `major`.`minor` or later.
bool NSProcessInfo_is_at_least(NSInteger major, NSInteger minor);

}  // namespace corvane::shell::cocoa
