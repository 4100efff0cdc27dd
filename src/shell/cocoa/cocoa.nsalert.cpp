#include "shell/cocoa/cocoa.nsalert.h"

#include <memory>

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

// NSAlertFirstButtonReturn; the next buttons count on from it.
constexpr NSInteger kAlertFirstButtonReturn = 1000;
constexpr CGFloat kTextFieldWidth = 300;
constexpr CGFloat kTextFieldHeight = 24;

}  // namespace

Retained NSAlert_create(const std::string& message, const std::string& informative,
                        std::initializer_list<const char*> buttons) {
  Retained alert = Retained::adopt(msg(msg(class_object("NSAlert"), "alloc"_sel), "init"_sel));
  msg<void>(alert.get(), "setMessageText:"_sel, NSString_from(message));
  msg<void>(alert.get(), "setInformativeText:"_sel, NSString_from(informative));
  for (const char* title : buttons) msg(alert.get(), "addButtonWithTitle:"_sel, NSString_from(title));
  return alert;
}

id NSAlert_add_text_field(id alert, const std::string& text) {
  Retained field = Retained::adopt(msg(msg(class_object("NSTextField"), "alloc"_sel), "initWithFrame:"_sel,
                                       NSRect{{0, 0}, {kTextFieldWidth, kTextFieldHeight}}));
  msg<void>(field.get(), "setStringValue:"_sel, NSString_from(text));
  msg<void>(alert, "setAccessoryView:"_sel, field.get());
  msg<void>(msg(alert, "window"_sel), "setInitialFirstResponder:"_sel, field.get());
  return field.get();
}

void NSAlert_begin_sheet(id alert, id window, std::function<void(NSInteger button)> done) {
  // The alert lives until its sheet has ended. The alert holds this handler, so the
  // handler lets go of the alert once it has run (autoreleased: the alert is still
  // calling it) rather than keep the two alive for each other.
  auto kept = std::make_shared<Retained>(Retained::retain(alert));
  Retained handler = make_block_with_integer([kept, done = std::move(done)](NSInteger response) {
    done(response - kAlertFirstButtonReturn);
    if (*kept) msg(kept->release(), "autorelease"_sel);
  });
  msg<void>(alert, "beginSheetModalForWindow:completionHandler:"_sel, window, handler.get());
}

id NSTextField_string(id field) { return msg(field, "stringValue"_sel); }

}  // namespace corvane::shell::cocoa
