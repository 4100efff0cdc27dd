// The app's notifications and unread badge on the desktop, end to end: the real engine under
// Xvfb on the harness's private session bus, where this test plays the desktop's
// notification service and listens for the launcher's badge signal.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "e2e/environment.h"
#include "e2e/x11.h"

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

// Centres of the controls of tests/fixtures/notify/notify.html (client coordinates).
constexpr int kX = 150;
// Controls sit 80 pixels apart with the first centred at y = 30, so row(0) is 30, row(3) is 270
// and row(7) is 590. A change to the page's layout has to be matched here, or clicks land on the
// wrong control.
constexpr int row(int n) { return 30 + 80 * n; }

// Parsed in serve(), which registers the first interface. GDBus checks incoming calls against this
// description before on_call sees them, so the argument types here must stay in step with the
// format strings used to unpack and answer there.
constexpr const char* kServiceXml = R"XML(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)XML";

// One Notify call as received. `id` is the number the service answered with; `replaces` is the
// number the caller passed, 0 when it asked for a new notification. `desktop_entry` stays empty if
// the hint is absent.
struct Shown {
  uint32_t id = 0;
  uint32_t replaces = 0;
  std::string app_name, summary, body, desktop_entry;
  std::vector<std::string> actions;
};

// One Update signal from a launcher entry. The defaults, -1 and false, remain when the signal does
// not carry the property, so a missing count can be told from a count of 0.
struct BadgeUpdate {
  std::string uri;
  int64_t count = -1;
  bool visible = false;
};

// A desktop on the private session bus: a notification service recording what it is asked
// and a listener for the launcher entry signal, served from a thread of their own.
class FakeDesktop {
 public:
  // Blocks until serve() has reported whether the service is on the bus, so a test never starts
  // against a half-registered desktop. The thread starts in the body, after all members are
  // initialised, because serve() uses them from its first line.
  FakeDesktop() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<bool> ready;
    thread_ = std::thread([this, &ready] { serve(ready); });
    if (!ready.get_future().get()) ADD_FAILURE() << "the fake desktop did not get on the session bus";
  }
  ~FakeDesktop() {
    // The quit is queued on the context instead of called directly: g_main_loop_quit() has no
    // effect on a loop that has not begun to run, while a queued source is dispatched once the
    // loop runs.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses both the loop and the context until serve() returns, so the references are
    // dropped after the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // `index` counts Notify calls from 0 since this desktop was made. A call that came in before the
  // wait is returned at once, so nothing is missed between a click and the wait. The result is a
  // copy, valid after the lock is released.
  std::optional<Shown> wait_for_notification(size_t index, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return shown_.size() > index; })) return std::nullopt;
    return shown_[index];
  }
  std::optional<BadgeUpdate> wait_for_badge(size_t index, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return badges_.size() > index; })) return std::nullopt;
    return badges_[index];
  }
  // Looks through all ids closed so far, so a close that arrived before this call counts too.
  bool wait_for_close(uint32_t id, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::find(closed_.begin(), closed_.end(), id) != closed_.end(); });
  }
  size_t notification_count() {
    std::lock_guard lock(mutex_);
    return shown_.size();
  }
  // The user clicks the notification `id`.
  void click(uint32_t id) {
    struct Click {
      FakeDesktop* desktop;
      uint32_t id;
    };
    // Emits from the loop's thread, which is the one that sets and releases `bus_`. The callback
    // may run after click() has returned, so its data lives on the heap and the destroy notify
    // deletes it.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          auto* click = static_cast<Click*>(data);
          // No destination is given, so the signal is broadcast. "default" is the action key the
          // desktop notification specification uses for a click on the notification itself.
          g_dbus_connection_emit_signal(click->desktop->bus_, nullptr, "/org/freedesktop/Notifications",
                                        "org.freedesktop.Notifications", "ActionInvoked",
                                        g_variant_new("(us)", click->id, "default"), nullptr);
          return G_SOURCE_REMOVE;
        },
        new Click{this, id}, [](gpointer data) { delete static_cast<Click*>(data); });
  }

 private:
  void serve(std::promise<bool>& ready) {
    // GDBus delivers method calls and signals to the context that is the thread default at
    // registration time. Without this push, before the registrations below, the callbacks would go
    // to the global default context and `loop_` would never dispatch them.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address != nullptr) {
      // Opens a connection of its own, not the one g_bus_get_sync() shares across the process, so
      // closing it at the end affects nobody else.
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(address);
    }
    if (bus_ == nullptr) {
      g_clear_error(&error);
      ready.set_value(false);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeDesktop::on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name owned
    // already finds the object behind it.
    g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Null sender and object path match any, so the badge signal is caught wherever the app emits
    // it from.
    g_dbus_connection_signal_subscribe(bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &FakeDesktop::on_badge, this,
                                       nullptr);
    // Flag 4 is D-Bus's "do not queue": if another service holds the name, the request fails at
    // once instead of waiting in line. `reply` is then not 1, and it stays 0 if the call itself
    // fails; either way the constructor reports a failure.
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    uint32_t reply = 0;
    if (owned != nullptr) {
      g_variant_get(owned, "(u)", &reply);
      g_variant_unref(owned);
    }
    // `ready` lives on the constructor's stack and the constructor goes on as soon as this is set,
    // so it must not be touched afterwards.
    ready.set_value(reply == 1);  // the primary owner
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_main_context_pop_thread_default(context_);
  }

  // Runs on the loop's thread; `data` is the FakeDesktop passed at registration. Calls are
  // recorded under the lock and waiters are woken before the reply goes out, so by the time the
  // caller gets an answer the test can already see the call.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeDesktop*>(data);
    const std::string name = method;
    if (name == "Notify") {
      Shown shown;
      const gchar *app_name, *icon, *summary, *body;
      GVariantIter* actions;
      GVariant* hints;
      gint32 timeout;
      // The `&s` strings are borrowed from `parameters` and are copied into `shown` below. The
      // actions iterator and the hints are owned here and have to be freed.
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &shown.replaces, &icon, &summary, &body,
                    &actions, &hints, &timeout);
      shown.app_name = app_name;
      shown.summary = summary;
      shown.body = body;
      const gchar* action;
      while (g_variant_iter_next(actions, "&s", &action)) shown.actions.emplace_back(action);
      g_variant_iter_free(actions);
      const gchar* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) shown.desktop_entry = entry;
      g_variant_unref(hints);
      {
        std::lock_guard lock(self->mutex_);
        // A replacement keeps the id it replaces; a new notification gets the next number,
        // starting at 1 because 0 means "replaces nothing". Calls with replaces 0, 1, 0 get ids 1,
        // 1, 2.
        shown.id = shown.replaces != 0 ? shown.replaces : ++self->next_id_;
        // A replacement is appended too, not written over the old entry, so
        // wait_for_notification() counts calls and not notifications on show.
        self->shown_.push_back(shown);
      }
      self->changed_.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
    } else if (name == "CloseNotification") {
      uint32_t id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(self->mutex_);
        self->closed_.push_back(id);
      }
      self->changed_.notify_all();
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "GetCapabilities") {
      const gchar* capabilities[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else {
      // GetServerInformation is what remains: GDBus itself rejects methods that the XML does not
      // declare.
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "corvane", "1", "1.2"));
    }
  }

  static void on_badge(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    auto* self = static_cast<FakeDesktop*>(data);
    BadgeUpdate update;
    const gchar* uri;
    GVariant* properties;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    update.uri = uri;
    gint64 count = -1;
    gboolean visible = FALSE;
    // The lookup fails both when the key is missing and when its type differs, and the default in
    // `update` then stands.
    if (g_variant_lookup(properties, "count", "x", &count)) update.count = count;
    if (g_variant_lookup(properties, "count-visible", "b", &visible)) update.visible = visible;
    g_variant_unref(properties);
    {
      std::lock_guard lock(self->mutex_);
      self->badges_.push_back(update);
    }
    self->changed_.notify_all();
  }

  // Declared before `loop_` because members are initialised in this order and the loop is created
  // from the context.
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  // Guards `next_id_` and the three lists below, which the loop's thread writes and the test's
  // thread reads. The lists only grow, so an index keeps its meaning for the whole test.
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t next_id_ = 0;
  std::vector<Shown> shown_;
  std::vector<uint32_t> closed_;
  std::vector<BadgeUpdate> badges_;
};

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/notify/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The object check comes first because value() throws on a body of another JSON type.
bool is_kind(const Report& r, const std::string& kind) {
  return r.body.is_object() && r.body.value("kind", "") == kind;
}

class NotifyE2ETest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A skip in the base SetUp() returns from that function alone, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    // The same page is served on both hosts, so differences in what it reports come from the host
    // and not from the content.
    for (const std::string host : {kAppHost, "example.com"}) {
      server().on(host, "/notify", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(fixture("notify.html"), "text/html; charset=utf-8");
      });
    }
    server().on("example.com", "/frame", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(fixture("frame.html"), "text/html; charset=utf-8");
    });
  }

  // Starts the shell on the app's fixture page; returns its window once the page has
  // reported what it has of the two APIs.
  std::optional<WindowId> start_on_app_page(std::optional<Report>& api) {
    profile().mark_first_run_done();
    ShellOptions options = default_options();
    options.main_url = std::string("https://") + kAppHost + "/notify";
    const auto window = start_shell_with_window(options);
    if (!window) return std::nullopt;
    // On a timeout the window is still returned and `api` is left empty, which is why the tests
    // assert both.
    api = server().wait_for_report([](const Report& r) { return r.host == kAppHost && is_kind(r, "api"); },
                                   kStartTimeout);
    if (!api) ADD_FAILURE() << "the app page did not load";
    return window;
  }

  // Clicks the control in `row` and waits for the page's report of `kind`.
  std::optional<Report> click_and_wait(WindowId window, int control, const std::string& kind) {
    // Taken before the click, so an earlier report of the same kind is not mistaken for the answer
    // and a quick answer is not missed.
    const size_t since = server().report_count();
    click(window, kX, row(control));
    return server().wait_for_report([&](const Report& r) { return is_kind(r, kind); }, kStepTimeout, since);
  }

  // A new one is made for each test, so notification and badge indexes start at 0 every time.
  FakeDesktop desktop_;
};

TEST_F(NotifyE2ETest, AppPageNotificationReachesTheDesktopAndItsClickReachesThePage) {
  std::optional<Report> api;
  const auto window = start_on_app_page(api);
  ASSERT_TRUE(window && api);
  EXPECT_TRUE(api->body.value("notification", false));

  const auto permission = click_and_wait(*window, 0, "permission");
  ASSERT_TRUE(permission) << "requestPermission() got no answer";
  EXPECT_EQ(permission->body.value("state", ""), "granted");
  EXPECT_EQ(permission->body.value("after", ""), "granted");
  // The click on control 0 leads to this notification as well: no other click comes between the
  // permission answer and this wait.
  const auto shown = desktop_.wait_for_notification(0, kStepTimeout);
  ASSERT_TRUE(shown) << "nothing reached the notification service";
  EXPECT_EQ(shown->summary, "Invoice paid");
  EXPECT_EQ(shown->body, "ACME paid invoice 42");
  EXPECT_EQ(shown->desktop_entry, "com.corvane.desktop");

  // The same tag replaces the one shown; close() withdraws it.
  ASSERT_TRUE(click_and_wait(*window, 1, "shown"));
  const auto replaced = desktop_.wait_for_notification(1, kStepTimeout);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->body, "ACME paid invoice 43");
  EXPECT_EQ(replaced->replaces, shown->id);
  ASSERT_TRUE(click_and_wait(*window, 2, "closed"));
  EXPECT_TRUE(desktop_.wait_for_close(shown->id, kStepTimeout))
      << "close() did not withdraw the notification";

  // A click on a notification fires the page's click event.
  ASSERT_TRUE(click_and_wait(*window, 1, "shown"));
  // Index 2, since the replacement took index 1. Its own id is used for the click below, so the
  // test does not depend on whether the app reuses the withdrawn one.
  const auto again = desktop_.wait_for_notification(2, kStepTimeout);
  ASSERT_TRUE(again);
  const size_t since = server().report_count();
  desktop_.click(again->id);
  const auto clicked =
      server().wait_for_report([](const Report& r) { return is_kind(r, "clicked"); }, kStepTimeout, since);
  ASSERT_TRUE(clicked) << "the click did not reach the page";
  EXPECT_EQ(clicked->body.value("body", ""), "ACME paid invoice 43");
}

TEST_F(NotifyE2ETest, AppPageBadgeReachesTheLauncherAndGoesWithTheApp) {
  std::optional<Report> api;
  const auto window = start_on_app_page(api);
  ASSERT_TRUE(window && api);
  EXPECT_EQ(api->body.value("setAppBadge", ""), "function");

  struct Step {
    int control;
    int64_t count;
    bool visible;
  };
  // Set, cleared, set again, then taken away when the window leaves the app's hosts.
  const std::vector<Step> steps = {{3, 3, true}, {4, 0, false}, {3, 3, true}, {5, 0, false}};
  // `i` is also the index of the badge signal, so each step has to cause exactly one; an extra
  // signal would shift the ones after it.
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    click(*window, kX, row(steps[i].control));
    const auto update = desktop_.wait_for_badge(i, kStepTimeout);
    ASSERT_TRUE(update) << "no launcher signal";
    EXPECT_EQ(update->uri, "application://com.corvane.desktop.desktop");
    EXPECT_EQ(update->visible, steps[i].visible);
    // When the badge is hidden its count is not compared, so the zeros in `steps` are not checked.
    if (steps[i].visible) {
      EXPECT_EQ(update->count, steps[i].count);
    }
  }
}

TEST_F(NotifyE2ETest, ForeignPagesAndFramesAreDeniedAndNothingIsSent) {
  std::optional<Report> api;
  const auto window = start_on_app_page(api);
  ASSERT_TRUE(window && api);
  // Control 5 takes the window to the foreign host, the same move that removes the badge in the
  // test above.
  click(*window, kX, row(5));
  const auto foreign = server().wait_for_report(
      [](const Report& r) { return r.host == "example.com" && is_kind(r, "api"); }, kStepTimeout);
  ASSERT_TRUE(foreign) << "the foreign page did not load";
  EXPECT_EQ(foreign->body.value("setAppBadge", ""), "undefined");
  EXPECT_EQ(foreign->body.value("permission", ""), "denied") << "before it asks";

  const auto permission = click_and_wait(*window, 0, "permission");
  ASSERT_TRUE(permission) << "requestPermission() got no answer";
  EXPECT_EQ(permission->body.value("state", ""), "denied");
  EXPECT_EQ(permission->body.value("after", ""), "denied");

  // Back on the app page, its frame from the foreign host asks on the user's click.
  const size_t since = server().report_count();
  click(*window, kX, row(7));
  ASSERT_TRUE(server().wait_for_report(
      [](const Report& r) {
        // The path tells the frame apart from the foreign host's own top-level page, which was
        // open before.
        return r.host == "example.com" && is_kind(r, "load") && r.body.value("path", "") == "/frame";
      },
      kStepTimeout, since))
      << "the app page's frame did not load";
  const auto framed = click_and_wait(*window, 6, "frame-permission");
  ASSERT_TRUE(framed) << "the frame's requestPermission() got no answer";
  EXPECT_EQ(framed->body.value("state", ""), "denied");
  EXPECT_EQ(framed->body.value("badge", ""), "undefined");
  // Index 0 covers the whole test, so a notification sent earlier by the foreign page would fail
  // here too. A passing run waits the full 1.5 s.
  EXPECT_FALSE(desktop_.wait_for_notification(0, milliseconds(1500)));
}

}  // namespace
}  // namespace corvane::e2e
