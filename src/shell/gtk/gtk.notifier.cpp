// Desktop notifications on GTK through GNotification.

#include "base/markup.h"
#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

constexpr const char* kActionName = "notification-action";
constexpr const char* kClickName = "notification-clicked";

void add_action(GApplication* application, const char* name, GCallback callback, gpointer data) {
  GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", callback, data);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);
}

}  // namespace

Notifier::Notifier(GApplication* application) : application_(application) {
  if (application_ == nullptr) return;
  add_action(application_, kActionName, G_CALLBACK(on_action), this);
  add_action(application_, kClickName, G_CALLBACK(on_clicked), this);
}

bool Notifier::ready() const { return application_ != nullptr; }

void Notifier::show(const Notification& notification) {
  if (!ready()) return;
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
  const std::string id = notification.id.empty() ? "notification-" + key : notification.id;
  if (notification.on_click) {
    clicks_[id] = notification.on_click;
    g_notification_set_default_action_and_target_value(
        shown.get(), (std::string("app.") + kClickName).c_str(), g_variant_new_string(id.c_str()));
  } else {
    clicks_.erase(id);
  }
  // Sent without waiting for an answer: a session without a notification service costs
  // nothing.
  g_application_send_notification(application_, id.c_str(), shown.get());
}

void Notifier::withdraw(const std::string& id) {
  if (!ready()) return;
  clicks_.erase(id);
  g_application_withdraw_notification(application_, id.c_str());
}

GDBusConnection* Notifier::bus() {
  return ready() ? g_application_get_dbus_connection(application_) : nullptr;
}

void Notifier::on_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<Notifier*>(data);
  const auto it = self->actions_.find(g_variant_get_string(parameter, nullptr));
  if (it != self->actions_.end() && it->second) it->second();
}

void Notifier::on_clicked(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<Notifier*>(data);
  const auto it = self->clicks_.find(g_variant_get_string(parameter, nullptr));
  if (it == self->clicks_.end()) return;
  // The notification is gone from the desktop once clicked.
  const std::function<void()> click = std::move(it->second);
  self->clicks_.erase(it);
  click();
}

}  // namespace corvane::shell::gtk
