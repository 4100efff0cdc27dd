// Desktop notifications on GTK through GNotification.

#include "base/log.h"
#include "base/markup.h"
#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

constexpr const char* kActionName = "notification-action";

}  // namespace

Notifier::Notifier(GApplication* application) : application_(application) {
  if (application_ == nullptr) return;
  GSimpleAction* action = g_simple_action_new(kActionName, G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", G_CALLBACK(on_action), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
  g_object_unref(action);
}

void Notifier::show(const Notification& notification) {
  if (application_ == nullptr) return;
  GObjectPtr<GNotification> shown(g_notification_new(notification.title.c_str()));
  // The title is plain text to the notification service, the body markup.
  if (!notification.body.empty())
    g_notification_set_body(shown.get(), markup_escaped(notification.body).c_str());
  const std::string key = std::to_string(++count_);
  if (notification.action) {
    actions_[key] = notification.action->run;
    g_notification_add_button_with_target_value(shown.get(), notification.action->label.c_str(),
                                                (std::string("app.") + kActionName).c_str(),
                                                g_variant_new_string(key.c_str()));
  }
  // Sent without waiting for an answer: a session without a notification service costs
  // nothing.
  g_application_send_notification(application_, ("notification-" + key).c_str(), shown.get());
}

void Notifier::on_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<Notifier*>(data);
  const auto it = self->actions_.find(g_variant_get_string(parameter, nullptr));
  if (it != self->actions_.end() && it->second) it->second();
}

}  // namespace corvane::shell::gtk
