#pragma once
// NSOpenPanel, shown as a sheet on a window.

#include <functional>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// Lets the user choose files (one, or several when `multiple`), and folders too when
// `directories`. `done` gets the chosen NSURLs as an NSArray, or nil when the user
// cancelled.
void NSOpenPanel_begin_sheet(id window, bool multiple, bool directories, std::function<void(id urls)> done);

}  // namespace corvane::shell::cocoa
