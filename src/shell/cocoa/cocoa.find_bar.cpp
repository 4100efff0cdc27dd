// The find bar of a window on macOS: a panel of AppKit's own over the top right of the web
// view, never drawn by the page. The web view does the searching; nothing runs in the page's
// script world to search or to count.

#include <algorithm>

#include "shell/cocoa/cocoa.nsview.h"
#include "shell/cocoa/cocoa.nswindow.h"
#include "shell/cocoa/cocoa.shell.h"
#include "shell/cocoa/cocoa.wkwebview.h"

namespace corvane::shell::cocoa {

namespace {

constexpr CGFloat kBarWidth = 300;
constexpr CGFloat kBarHeight = 36;
constexpr CGFloat kMargin = 8;
constexpr NSRect kFieldFrame{{8, 7}, {190, 22}};
constexpr NSRect kStatusFrame{{206, 10}, {86, 16}};

}  // namespace

CocoaFindBar::CocoaFindBar(id view) : view_(view) {}

CocoaFindBar::~CocoaFindBar() {
  if (target_) set_owner(target_.get(), nullptr);
  if (field_) NSControl_set_target(field_.get(), nullptr);
}

bool CocoaFindBar::supported() const { return WKWebView_can_find(view_); }

bool CocoaFindBar::is_open() const { return bar_ && !NSView_is_hidden(bar_.get()); }

bool CocoaFindBar::has_focus() const { return is_open() && NSControl_is_editing(field_.get()); }

void CocoaFindBar::build() {
  target_ = make_instance(find_bar_target_class(), this);
  bar_ = NSVisualEffectView_create_popover(NSRect{{0, 0}, {kBarWidth, kBarHeight}});
  field_ = NSSearchField_create(kFieldFrame, "Find in page", target_.get(), "corvaneFindTextChanged:"_sel);
  status_ = NSTextField_create_label(kStatusFrame);
  NSView_add_subview(bar_.get(), field_.get());
  NSView_add_subview(bar_.get(), status_.get());
  NSView_add_subview(view_, bar_.get());
}

void CocoaFindBar::place() {
  const NSRect bounds = NSView_bounds(view_);
  // The content layout rectangle, in window coordinates, ends below a title bar that lies
  // over the content; the view fills the content area from its bottom left corner.
  double covered_top = 0;
  if (id window = NSView_window(view_)) {
    const NSRect layout = NSWindow_content_layout_rect(window);
    covered_top = std::max(0.0, bounds.size.height - (layout.origin.y + layout.size.height));
  }
  const double x = std::max(0.0, bounds.size.width - kBarWidth - kMargin);
  const bool flipped = NSView_is_flipped(view_);
  const double y = flipped ? covered_top + kMargin : bounds.size.height - covered_top - kMargin - kBarHeight;
  NSView_set_frame(bar_.get(), NSRect{{x, y}, {kBarWidth, kBarHeight}});
  // Kept at the top right as the window resizes.
  NSView_set_autoresizing_mask(bar_.get(), autoresizing::kMinXMargin | (flipped ? autoresizing::kMaxYMargin
                                                                                : autoresizing::kMinYMargin));
}

void CocoaFindBar::open() {
  if (!bar_) build();
  place();
  NSView_set_hidden(bar_.get(), false);
  NSTextField_select_text(field_.get());
}

void CocoaFindBar::close() {
  if (!is_open()) return;
  ++*searches_;
  NSView_set_hidden(bar_.get(), true);
  show_status("");
  WKWebView_clear_selection(view_);
  if (id window = NSView_window(view_)) NSWindow_make_first_responder(window, view_);
}

void CocoaFindBar::step(bool forward) {
  if (!is_open()) return open();
  search(!forward);
}

void CocoaFindBar::text_changed() {
  // The view searches on from the end of the selection, which holds the last match: a
  // changed text is looked for from the top of the page again, not after the match of the
  // text typed so far.
  WKWebView_clear_selection(view_);
  search(false);
}

void CocoaFindBar::search(bool backwards) {
  const uint64_t number = ++*searches_;
  const std::string text = NSControl_string(field_.get());
  if (text.empty()) {
    show_status("");
    return;
  }
  std::weak_ptr<uint64_t> latest = searches_;
  WKWebView_find(view_, text, backwards, [this, latest, number](bool found) {
    // A later search, or the bar's end, makes this answer stale.
    const auto searches = latest.lock();
    if (!searches || *searches != number) return;
    // Without a count, a match found says nothing and none found says what no match says.
    show_status(found ? "" : find_status(0, 0));
  });
}

void CocoaFindBar::show_status(const std::string& text) { NSControl_set_string(status_.get(), text); }

}  // namespace corvane::shell::cocoa
