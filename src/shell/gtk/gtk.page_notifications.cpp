// The pages' notifications: the engine asks the permission policy (kind Notifications) and
// then hands each notification a page shows to the shell, which shows it on the desktop
// through the application's notifier. A click focuses the window and fires the page's
// `click` event; a notification the page closes is withdrawn.

#include <algorithm>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

// Shown under the window's label and the page's tag, so that a notification with the same
// tag replaces the one on the desktop; untagged ones under the engine's own id.
std::string notification_id(const std::string& window_label, WebKitNotification* notification) {
  const char* tag = webkit_notification_get_tag(notification);
  return "page-" + window_label + "-" +
         (tag != nullptr && *tag != '\0' ? std::string("tag-") + tag
                                         : "n-" + std::to_string(webkit_notification_get_id(notification)));
}

}  // namespace

gboolean GtkShellWebview::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                               gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  const std::string id = notification_id(self->window_.label(), notification);
  Notification shown;
  const char* body = webkit_notification_get_body(notification);
  shown.title = webkit_notification_get_title(notification);
  shown.body = body != nullptr ? body : "";
  shown.id = id;
  std::shared_ptr<WebKitNotification> clicked(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                                              g_object_unref);
  GtkShellApp* app = &self->app_;
  shown.on_click = [app, label = self->window_.label(), clicked] {
    if (Window* window = app->window(label)) (void)window->set_focus();
    webkit_notification_clicked(clicked.get());
  };
  if (auto replaced = self->notifications_.find(id); replaced != self->notifications_.end()) {
    g_signal_handlers_disconnect_by_data(replaced->second.get(), self);
  }
  self->notifications_[id].reset(WEBKIT_NOTIFICATION(g_object_ref(notification)));
  g_signal_connect(notification, "closed", G_CALLBACK(on_notification_closed), self);
  self->app_.notify(shown);
  return TRUE;
}

void GtkShellWebview::on_notification_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<GtkShellWebview*>(data);
  g_signal_handlers_disconnect_by_data(notification, self);
  const auto closed = std::find_if(self->notifications_.begin(), self->notifications_.end(),
                                   [&](const auto& entry) { return entry.second.get() == notification; });
  if (closed == self->notifications_.end()) return;
  const std::string id = closed->first;
  self->notifications_.erase(closed);
  // The engine closes a notification before it shows the one that replaces it by tag: the
  // desktop's is withdrawn only when nothing took its place meanwhile.
  GtkShellApp* app = &self->app_;
  (void)app->run_on_main_thread([app, label = self->window_.label(), id] {
    auto* window = static_cast<GtkShellWindow*>(app->window(label));
    if (window == nullptr || !window->shell_webview().notifications_.contains(id))
      app->withdraw_notification(id);
  });
}

}  // namespace corvane::shell::gtk
