// What a page asks the user through WebKit's UI delegate: alert, confirm and prompt, and
// the file picker of <input type=file>. Each runs as a sheet on the page's window; the page
// waits for the answer.

#include <memory>

#include "shell/cocoa/cocoa.foundation.h"
#include "shell/cocoa/cocoa.nsalert.h"
#include "shell/cocoa/cocoa.nsopenpanel.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wknavigation.h"

namespace corvane::shell::cocoa {

namespace {

// A completion handler WebKit handed over, kept until the user answers. WebKit expects
// each to be called exactly once: one the sheet never answered gets the answer of Cancel
// when the last reference goes.
class PendingCompletion {
 public:
  PendingCompletion(id block, void (*cancel)(id block))
      : block_(Retained::adopt(msg(block, "copy"_sel))), cancel_(cancel) {}
  ~PendingCompletion() {
    if (block_) cancel_(block_.get());
  }
  PendingCompletion(const PendingCompletion&) = delete;
  PendingCompletion& operator=(const PendingCompletion&) = delete;

  id block() const { return block_.get(); }
  // The handler has been called.
  void answered() { block_.reset(); }

 private:
  Retained block_;
  void (*cancel_)(id block);
};

void cancel_alert(id block) { call_block(block); }
void cancel_confirm(id block) { call_block_with_bool(block, false); }
void cancel_with_nil(id block) { call_block_with_object(block, nullptr); }

// The title says who is asking: the host of the frame that asked, as WebKit reports it,
// never anything the page says about itself.
std::string title(id frame) {
  const std::string host = WKFrameInfo_origin_host(frame);
  return (host.empty() ? std::string("This page") : host) + " says";
}

}  // namespace

void CocoaWebview::run_alert(id message, id frame, id completion) {
  auto pending = std::make_shared<PendingCompletion>(completion, cancel_alert);
  Retained alert = NSAlert_create(title(frame), NSString_to_std(message), {"OK"});
  NSAlert_begin_sheet(alert.get(), window_.ns_window(), [pending](NSInteger) {
    call_block(pending->block());
    pending->answered();
  });
}

void CocoaWebview::run_confirm(id message, id frame, id completion) {
  auto pending = std::make_shared<PendingCompletion>(completion, cancel_confirm);
  Retained alert = NSAlert_create(title(frame), NSString_to_std(message), {"OK", "Cancel"});
  NSAlert_begin_sheet(alert.get(), window_.ns_window(), [pending](NSInteger button) {
    call_block_with_bool(pending->block(), button == 0);
    pending->answered();
  });
}

void CocoaWebview::run_prompt(id prompt, id default_text, id frame, id completion) {
  auto pending = std::make_shared<PendingCompletion>(completion, cancel_with_nil);
  Retained alert = NSAlert_create(title(frame), NSString_to_std(prompt), {"OK", "Cancel"});
  id field = NSAlert_add_text_field(alert.get(), NSString_to_std(default_text));
  NSAlert_begin_sheet(alert.get(), window_.ns_window(), [pending, field](NSInteger button) {
    // Cancel answers null, as in a browser.
    call_block_with_object(pending->block(), button == 0 ? NSTextField_string(field) : nullptr);
    pending->answered();
  });
}

void CocoaWebview::run_open_panel(id parameters, id completion) {
  auto pending = std::make_shared<PendingCompletion>(completion, cancel_with_nil);
  NSOpenPanel_begin_sheet(window_.ns_window(), WKOpenPanelParameters_allows_multiple(parameters),
                          WKOpenPanelParameters_allows_directories(parameters), [pending](id urls) {
                            call_block_with_object(pending->block(), urls);
                            pending->answered();
                          });
}

}  // namespace corvane::shell::cocoa
