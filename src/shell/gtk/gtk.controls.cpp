// The everyday controls of a window on GTK: the find bar laid over the top of the page,
// zoom from the keys and Ctrl+wheel, printing from Ctrl+P and window.print(), back and
// forward from Alt+arrows and the mouse's extra buttons. The keys are read on the window
// before the page sees them.

#include <algorithm>

#include "base/log.h"
#include "shell/gtk/gtk.shell.h"
#include "shell/zoom.h"

namespace corvane::shell::gtk {

namespace {

// Counting stops here; a page holds fewer matches than this for any useful search.
constexpr guint kMaxCountedMatches = 1000;
// Counting and searching share these options, so the total in the bar is taken under the same
// rules as the matches the engine steps through.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// Shift is kept as a flag while the key itself is lowered, so a letter has one spelling in the
// shortcut tables. Ctrl+Shift+G arrives as keyval G and becomes primary, shift and key "g".
KeyChord chord_of(const GdkEventKey* event) {
  KeyChord chord;
  chord.primary = (event->state & GDK_CONTROL_MASK) != 0;
  chord.alt = (event->state & GDK_MOD1_MASK) != 0;
  chord.shift = (event->state & GDK_SHIFT_MASK) != 0;
  const guint keyval = gdk_keyval_to_lower(event->keyval);
  const gunichar typed = gdk_keyval_to_unicode(keyval);
  // Visible characters are named by their own text, the rest by GDK's key name. Left has no
  // character and becomes "Left"; the space bar gives 0x20, which is not above the bound, and
  // becomes "space".
  if (typed > 0x20 && typed != 0x7f) {
    // g_unichar_to_utf8 writes no terminator. It needs at most six bytes, so the zeroed buffer
    // ends the string.
    char text[8] = {};
    g_unichar_to_utf8(typed, text);
    chord.key = text;
  } else if (const char* name = gdk_keyval_name(keyval)) {
    chord.key = name;
  }
  return chord;
}

}  // namespace

// Builds the find bar and connects the signals with this object as their data, so it must stay at
// one address while they are connected.
WindowControls::WindowControls(GtkShellApp& app, GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view)
    : app_(app), window_(window), view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  bar_ = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(bar_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  // End and start alignment hold the bar at its natural size in a top corner; the default fill
  // would stretch it over the page.
  gtk_widget_set_halign(bar_, GTK_ALIGN_END);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(row), 6);
  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  status_ = gtk_label_new("");
  // A reserved width keeps the row from shifting as short status texts come and go.
  gtk_label_set_width_chars(GTK_LABEL(status_), 10);
  GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* done = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(previous, "Previous match");
  gtk_widget_set_tooltip_text(next, "Next match");
  gtk_widget_set_tooltip_text(done, "Close");
  for (GtkWidget* part : {entry_, status_, previous, next, done})
    gtk_box_pack_start(GTK_BOX(row), part, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame), row);
  gtk_container_add(GTK_CONTAINER(bar_), frame);
  gtk_overlay_add_overlay(overlay, bar_);

  // GtkSearchEntry sends search-changed a moment after typing pauses, so a fast typist does not
  // start a search for every letter.
  g_signal_connect(entry_, "search-changed", G_CALLBACK(on_search_changed), this);
  // The swapped connection passes this object as the first argument, which is all the lambda
  // takes. The buttons go through perform() just as the keys do.
  g_signal_connect_swapped(previous, "clicked",
                           G_CALLBACK(+[](WindowControls* self) { self->perform(Control::FindPrevious); }),
                           this);
  g_signal_connect_swapped(next, "clicked",
                           G_CALLBACK(+[](WindowControls* self) { self->perform(Control::FindNext); }), this);
  g_signal_connect_swapped(
      done, "clicked", G_CALLBACK(+[](WindowControls* self) { self->perform(Control::FindClose); }), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(on_counted), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
  // This handler runs ahead of GtkWindow's own, which passes the key to the focused widget.
  // Returning TRUE therefore keeps the key from both the page and the find entry.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_page_print), this);
  if (app_.builder().engine.trace_controls)
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);

  // Set on the view directly and not through zoom(), so opening a window is not reported to the
  // application as a choice of the user.
  webkit_web_view_set_zoom_level(view_, app_.zoom_level());
}

WindowControls::~WindowControls() { detach(); }

// The first call needs the entry, finder, window and view to be alive still, since it disconnects
// from each of them. Later calls, the destructor's included, find a null view and do nothing.
void WindowControls::detach() {
  if (view_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(entry_, this);
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

// The result says whether the control was taken. The key and mouse button handlers return it to
// GTK, so false lets the event travel on to the page.
bool WindowControls::perform(Control control) {
  if (view_ == nullptr) return false;
  switch (control) {
    case Control::FindOpen:
      open_find();
      return true;
    case Control::FindNext:
      return step(true);
    case Control::FindPrevious:
      return step(false);
    case Control::FindClose:
      // With the bar hidden there is nothing to close, and false leaves the key to the page.
      if (!gtk_revealer_get_reveal_child(GTK_REVEALER(bar_))) return false;
      close_find();
      return true;
    case Control::ZoomIn:
      // The step starts from the level the view has now, so no second copy of it can fall out of
      // step.
      zoom(zoom_step(webkit_web_view_get_zoom_level(view_), true));
      return true;
    case Control::ZoomOut:
      zoom(zoom_step(webkit_web_view_get_zoom_level(view_), false));
      return true;
    case Control::ZoomReset:
      zoom(kDefaultZoom);
      return true;
    case Control::Print: {
      // Held until the engine has printed, or given back at once when nothing is printed.
      WebKitPrintOperation* operation = webkit_print_operation_new(view_);
      // Connected before printing starts, so the reference made above is released whenever the
      // engine reports the end. If print() returns false, that report is not awaited and the
      // reference is dropped below.
      g_signal_connect(operation, "finished",
                       G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { g_object_unref(done); }),
                       nullptr);
      if (!print(operation)) g_object_unref(operation);
      return true;
    }
    case Control::Back:
      // With no history to go to, the control still counts as taken and the page does not get the
      // key or button.
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      return true;
    case Control::Forward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      return true;
  }
  return false;
}

// --- find ---

void WindowControls::open_find() {
  // The bar has to be visible before it can be revealed and before its entry can take the focus.
  gtk_widget_show_all(bar_);
  gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), TRUE);
  gtk_widget_grab_focus(entry_);
  // A search already typed is selected, so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

// Ends the engine's search, which clears its highlights, and gives the focus back to the page so
// that typing goes there again.
void WindowControls::close_find() {
  gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), FALSE);
  webkit_find_controller_search_finish(finder_);
  current_ = 0;
  count_ = 0;
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  trace("find bar closed");
}

bool WindowControls::step(bool forward) {
  // Asking for the next or previous match while the bar is hidden opens it instead of moving.
  if (!gtk_revealer_get_reveal_child(GTK_REVEALER(bar_))) {
    open_find();
    return true;
  }
  // No matches, or a count that has not arrived yet: there is nowhere to move, but the key is
  // still used up.
  if (count_ == 0) return true;
  if (forward) {
    webkit_find_controller_search_next(finder_);
  } else {
    webkit_find_controller_search_previous(finder_);
  }
  // The engine reports the total but not which match is selected, so the position is kept here,
  // moved once for each step asked of the engine.
  current_ = step_match(current_, count_, forward);
  show_status();
  return true;
}

void WindowControls::on_search_changed(GtkSearchEntry* entry, gpointer data) {
  auto* self = static_cast<WindowControls*>(data);
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  // The old numbers belong to the old text. At zero, step() does nothing until on_counted brings
  // the new total.
  self->current_ = 0;
  self->count_ = 0;
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(self->finder_);
    gtk_label_set_text(GTK_LABEL(self->status_), "");
    return;
  }
  // Two requests, both answered later through signals: this one only counts and ends in
  // on_counted, the next selects and highlights and may end in on_not_found.
  webkit_find_controller_count_matches(self->finder_, text, kFindOptions, kMaxCountedMatches);
  webkit_find_controller_search(self->finder_, text, kFindOptions, kMaxCountedMatches);
}

void WindowControls::on_counted(WebKitFindController*, guint count, gpointer data) {
  auto* self = static_cast<WindowControls*>(data);
  self->count_ = count;
  // A fresh search has position 0, so a count of 7 makes it 1; position 5 with a count of 3
  // becomes 3. Zero is handled apart because std::clamp needs its lower bound to be no greater
  // than its upper.
  self->current_ = count == 0 ? 0 : std::clamp<size_t>(self->current_, 1, count);
  self->show_status();
}

void WindowControls::on_not_found(WebKitFindController*, gpointer data) {
  auto* self = static_cast<WindowControls*>(data);
  self->count_ = 0;
  self->current_ = 0;
  self->show_status();
}

void WindowControls::show_status() {
  const std::string status = find_status(current_, count_);
  gtk_label_set_text(GTK_LABEL(status_), status.c_str());
  trace("find bar: " + status);
}

// --- zoom ---

void WindowControls::zoom(double level) {
  webkit_web_view_set_zoom_level(view_, level);
  app_.zoom_chosen(level);
}

// --- printing ---

bool WindowControls::print(WebKitPrintOperation* operation) {
  // Returns whether printing was started, which tells perform() who releases the operation.
  const std::optional<std::string>& file = app_.builder().engine.print_file;
  // The dialog blocks until it is answered; any answer but Print gives false.
  if (!file)
    return webkit_print_operation_run_dialog(operation, window_) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT;
  // Test builds print to a file, with no dialog and no printer.
  GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), "Print to File");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // Built from parts so that the path gets escaped: a space in the file name becomes %20 in the
  // URI.
  GUriPtr target(
      g_uri_build(G_URI_FLAGS_NONE, "file", nullptr, nullptr, -1, file->c_str(), nullptr, nullptr));
  gchar* uri = g_uri_to_string(target.get());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  // The settings keep their own copy of the string.
  g_free(uri);
  webkit_print_operation_set_print_settings(operation, settings.get());
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer) {
                     log_line("controls", "printed to a file");
                   }),
                   nullptr);
  // Returns before the file is complete; the finished handler above logs the end.
  webkit_print_operation_print(operation);
  return true;
}

// window.print(): the engine shows the print dialog for the page's own operation; a test
// build prints that operation to its file instead.
gboolean WindowControls::on_page_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* self = static_cast<WindowControls*>(data);
  if (!self->app_.builder().engine.print_file) return FALSE;
  return self->print(operation);
}

// --- input ---

gboolean WindowControls::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowControls*>(data);
  const KeyChord chord = chord_of(event);
  // While the entry has the focus, the bar's own keys come first. A chord they don't use falls
  // through to the window's shortcuts, and one that neither knows goes on as ordinary typing.
  if (gtk_widget_has_focus(self->entry_)) {
    if (auto control = find_bar_control(chord)) return self->perform(*control);
  }
  const auto control = control_for_key(chord, KeyConventions::Linux);
  return control && self->perform(*control);
}

gboolean WindowControls::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<WindowControls*>(data);
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  double delta = 0;
  // Wheel clicks are given the sign GDK uses for smooth scrolling, where negative is up. Only the
  // sign counts: a delta_y of -0.4 zooms in one step, just as a full click does.
  if (event->direction == GDK_SCROLL_UP) delta = -1;
  if (event->direction == GDK_SCROLL_DOWN) delta = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) delta = event->delta_y;
  if (delta != 0) self->perform(delta < 0 ? Control::ZoomIn : Control::ZoomOut);
  // Taken even when the delta is 0, as in a purely sideways movement, so the page does not scroll
  // while Ctrl is held.
  return TRUE;
}

gboolean WindowControls::on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  // GDK adds a double-press event to the second ordinary press. Ignoring it keeps a quick double
  // click from going back three times.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  const auto control = control_for_mouse_button(event->button);
  return control && static_cast<WindowControls*>(data)->perform(*control);
}

// Test builds name the engine's spelling suggestions as the context menu opens.
gboolean WindowControls::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                         WebKitHitTestResult*, gpointer data) {
  std::string guesses;
  // The list belongs to the menu, so it is walked but not freed.
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (webkit_context_menu_item_get_stock_action(entry) != WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
      continue;
    if (!guesses.empty()) guesses += ", ";
    // Only the old GtkAction form of an item carries its label.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    guesses += gtk_action_get_label(webkit_context_menu_item_get_action(entry));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  static_cast<WindowControls*>(data)->trace("context menu: spelling suggestions: " + guesses);
  // FALSE lets the menu open as usual.
  return FALSE;
}

void WindowControls::trace(const std::string& text) const {
  if (app_.builder().engine.trace_controls) log_line("controls", text);
}

}  // namespace corvane::shell::gtk
