#include "shell/cocoa/cocoa.nsopenpanel.h"

#include <memory>

namespace corvane::shell::cocoa {

namespace {

constexpr NSInteger kModalResponseOK = 1;

}  // namespace

void NSOpenPanel_begin_sheet(id window, bool multiple, bool directories, std::function<void(id urls)> done) {
  // The panel lives until its sheet has ended.
  auto panel =
      std::make_shared<Retained>(Retained::retain(msg(class_object("NSOpenPanel"), "openPanel"_sel)));
  id p = panel->get();
  msg<void>(p, "setCanChooseFiles:"_sel, YES);
  msg<void>(p, "setCanChooseDirectories:"_sel, directories ? YES : NO);
  msg<void>(p, "setAllowsMultipleSelection:"_sel, multiple ? YES : NO);
  // The panel holds this handler: once it has run, the handler lets go of the panel
  // (autoreleased: the panel is still calling it).
  Retained handler = make_block_with_integer([panel, done = std::move(done)](NSInteger response) {
    done(response == kModalResponseOK ? msg(panel->get(), "URLs"_sel) : nullptr);
    if (*panel) msg(panel->release(), "autorelease"_sel);
  });
  msg<void>(p, "beginSheetModalForWindow:completionHandler:"_sel, window, handler.get());
}

}  // namespace corvane::shell::cocoa
