// The unread badge on Linux launchers: the launcher entry signal that docks and task
// managers listen to on the session bus, naming the application by its desktop entry.

#include <algorithm>

#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

void emit_launcher_badge(GDBusConnection* bus, const std::string& desktop_id, const AppBadge& badge) {
  if (bus == nullptr) return;
  // Launchers show counts only: a dot shows as no count.
  const bool counted = badge.kind == AppBadge::Kind::Count;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(
      &properties, "{sv}", "count",
      g_variant_new_int64(static_cast<gint64>(std::min<uint64_t>(badge.count, G_MAXINT64))));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(counted));
  // Listeners match on the interface and the application's URI; the path is only ours.
  (void)g_dbus_connection_emit_signal(
      bus, nullptr, "/com/corvane/desktop/LauncherEntry", "com.canonical.Unity.LauncherEntry", "Update",
      g_variant_new("(sa{sv})", ("application://" + desktop_id).c_str(), &properties), nullptr);
}

}  // namespace corvane::shell::gtk
