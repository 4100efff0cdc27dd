#pragma once
// NSAlert, shown as a sheet on a window.

#include <functional>
#include <initializer_list>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// An alert titled `message` with `informative` below it and the buttons in this order:
// the first answers Return, one titled "Cancel" answers Escape.
Retained NSAlert_create(const std::string& message, const std::string& informative,
                        std::initializer_list<const char*> buttons);
// Adds a text field holding `text` under the texts, with the focus; the alert owns it.
id NSAlert_add_text_field(id alert, const std::string& text);
// Shows the alert as a sheet on `window`. `done` gets the index of the button chosen, or a
// value outside the buttons when the sheet ended without one.
void NSAlert_begin_sheet(id alert, id window, std::function<void(NSInteger button)> done);

// The field's text as an NSString.
id NSTextField_string(id field);

}  // namespace corvane::shell::cocoa
