// Desktop notifications on GTK through GNotification.

#include "base/log.h"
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

Notifier::Notifier(std::string identifier) : identifier_(std::move(identifier)) {}

bool Notifier::ready() {
  if (application_) return usable_;
  if (!g_application_id_is_valid(identifier_.c_str())) return false;
  application_.reset(g_application_new(identifier_.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  add_action(application_.get(), kActionName, G_CALLBACK(on_action), this);
  add_action(application_.get(), kClickName, G_CALLBACK(on_clicked), this);
  // Registered on the session bus, the notification service can reach the buttons'
  // actions. Another running instance owning the name, or no bus, leaves notifications off.
  GError* failure = nullptr;
  const bool registered = g_application_register(application_.get(), nullptr, &failure);
  const GErrorPtr error(failure);
  if (!registered) {
    log_line("notifier", std::string("notifications are off: ") + (error ? error->message : "no session bus"));
    return false;
  }
  usable_ = !g_application_get_is_remote(application_.get()) &&
            g_application_get_dbus_connection(application_.get()) != nullptr;
  return usable_;
}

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
  g_application_send_notification(application_.get(), id.c_str(), shown.get());
}

void Notifier::withdraw(const std::string& id) {
  if (!ready()) return;
  clicks_.erase(id);
  g_application_withdraw_notification(application_.get(), id.c_str());
}

GDBusConnection* Notifier::bus() {
  return ready() ? g_application_get_dbus_connection(application_.get()) : nullptr;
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
