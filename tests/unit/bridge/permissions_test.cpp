// The built-in permission table and access resolution.

#include "bridge/permissions.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge/bridge.h"
#include "bridge/permission_sets.h"
#include "config/app_config.h"

namespace corvane::bridge {
namespace {

std::set<std::string> group(const std::string& service, std::vector<std::string> names) {
  std::set<std::string> out;
  for (const auto& n : names) out.insert(service_command(service, n));
  return out;
}

// The 99 commands the built-in capability grants, written out independently of the
// permission sets they are resolved from.
std::set<std::string> expected_allowed() {
  std::set<std::string> all;
  auto add = [&all](const std::set<std::string>& s) { all.insert(s.begin(), s.end()); };
  add(group("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                    "supports_multiple_windows", "version", "shell_version"}));
  add(group("event", {"emit", "emit_to", "listen", "unlisten"}));
  add(group("image", {"from_bytes", "from_path", "new", "rgba", "size"}));
  add(group("menu", {"append",
                     "create_default",
                     "get",
                     "insert",
                     "is_checked",
                     "is_enabled",
                     "items",
                     "new",
                     "popup",
                     "prepend",
                     "remove",
                     "remove_at",
                     "set_accelerator",
                     "set_as_app_menu",
                     "set_as_help_menu_for_nsapp",
                     "set_as_window_menu",
                     "set_as_windows_menu_for_nsapp",
                     "set_checked",
                     "set_enabled",
                     "set_icon",
                     "set_text",
                     "text"}));
  add(group("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                     "resolve_directory"}));
  add(group("resources", {"close"}));
  add(group("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                     "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                     "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
  add(group("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
  add(group("window",
            {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
             "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
             "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
             "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
             "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
             "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
             "scale_factor",       "scene_identifier",   "theme",           "title",
             "start_dragging"}));
  add(group("http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}));
  add(group("opener", {"open_url"}));
  return all;
}

// Registered by some service but granted to no page.
const std::vector<std::string> kNotGranted = {
    "plugin:webview|print",
    "plugin:webview|set_webview_zoom",
    "plugin:window|set_title",
    "plugin:window|maximize",
    "plugin:window|set_size",
    "plugin:app|app_hide",
    "plugin:opener|open_path",
    "plugin:opener|reveal_item_in_dir",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:updater|download_and_install",
    "plugin:window-state|save_window_state",
    "plugin:window-state|restore_state",
    "plugin:window-state|filename",
};

class BuiltInTable : public ::testing::Test {
 protected:
  void SetUp() override {
    auto resolved = resolve_permission_table(build_app_config().capabilities);
    ASSERT_TRUE(resolved) << resolved.error().message;
    table = std::move(*resolved);
  }
  PermissionTable table;
};

TEST_F(BuiltInTable, GrantsExactlyTheNinetyNineCommandsToLocalPagesOfMain) {
  std::set<std::string> allowed;
  for (const auto& [command, rows] : table.allowed) {
    allowed.insert(command);
    for (const auto& row : rows) {
      EXPECT_EQ(row.origin, OriginKind::Local) << command;
      EXPECT_EQ(row.windows, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(row.webviews.empty()) << command;
    }
  }
  EXPECT_EQ(allowed.size(), 99u);
  EXPECT_EQ(allowed, expected_allowed());
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.has_own_command_manifest);
}

TEST_F(BuiltInTable, NumbersScopesInResolutionOrder) {
  const auto config = build_app_config();
  const auto& perms = config.capabilities.at(0).permissions;
  ASSERT_EQ(perms.size(), 5u);
  const std::vector<std::string>& scope_a = perms[2].allow;
  const std::vector<std::string>& scope_b = perms[4].allow;
  ASSERT_EQ(scope_a.size(), 4u);
  ASSERT_EQ(scope_b.size(), 2u);
  for (const auto& p : scope_a) EXPECT_NE(p.find("https://"), std::string::npos);
  for (const auto& p : scope_a) EXPECT_EQ(p.find("app.corvane.com"), std::string::npos);
  for (const auto& p : scope_b) EXPECT_EQ(p.find("app.corvane.com"), std::string::npos);

  auto urls = [](const UrlScope& s) {
    std::vector<std::string> out;
    for (const auto& e : s.allow) out.push_back(e.at("url").get<std::string>());
    return out;
  };
  ASSERT_EQ(table.scopes.size(), 11u);
  for (ScopeId id = 1; id <= 11; ++id) {
    ASSERT_TRUE(table.scopes.count(id)) << id;
    EXPECT_TRUE(table.scopes.at(id).deny.empty());
  }
  for (ScopeId id = 1; id <= 5; ++id) EXPECT_EQ(urls(table.scopes.at(id)), scope_a) << id;
  EXPECT_EQ(urls(table.scopes.at(6)), (std::vector<std::string>{"https://*", "mailto:*"}));
  for (ScopeId id = 7; id <= 11; ++id) EXPECT_EQ(urls(table.scopes.at(id)), scope_b) << id;

  // Each http command holds one row of each scope, in the order of the default set.
  const std::vector<std::string> http = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body",
                                         "fetch_cancel_body"};
  for (size_t i = 0; i < http.size(); ++i) {
    const auto& rows = table.allowed.at(service_command("http", http[i]));
    ASSERT_EQ(rows.size(), 2u) << http[i];
    EXPECT_EQ(rows[0].scope, ScopeId(i + 1)) << http[i];
    EXPECT_EQ(rows[1].scope, ScopeId(i + 7)) << http[i];
  }
  const auto& open_url = table.allowed.at("plugin:opener|open_url");
  ASSERT_EQ(open_url.size(), 1u);
  EXPECT_EQ(open_url[0].scope, ScopeId(6));
  EXPECT_FALSE(table.allowed.at("plugin:event|listen").at(0).scope.has_value());
}

struct Caller {
  const char* what;
  Origin origin;
  const char* window;
  const char* webview;
};

TEST_F(BuiltInTable, OnlyLocalPagesInMainPassTheCheck) {
  const std::vector<Caller> refused = {
      {"hosted app", Origin::remote("https://app.corvane.com/"), "main", "main"},
      {"about:blank popup", Origin::remote("about:blank"), "signin-0", "signin-0"},
      {"sign-in page", Origin::remote("https://accounts.google.com/o/oauth2"), "signin-0", "signin-0"},
      {"local page in a popup", Origin::local("corvane://localhost/index.html"), "signin-0", "signin-0"},
      {"local page, window label differs in case", Origin::local("corvane://localhost/"), "Main", "Main"},
  };
  for (const auto& command : expected_allowed()) {
    auto grants =
        resolve_access(table, command, "main", "main", Origin::local("corvane://localhost/index.html"));
    ASSERT_TRUE(grants.has_value()) << command;
    EXPECT_FALSE(grants->empty()) << command;
    for (const auto& caller : refused) {
      EXPECT_FALSE(resolve_access(table, command, caller.window, caller.webview, caller.origin))
          << command << " from " << caller.what;
    }
  }
  for (const auto& command : kNotGranted) {
    EXPECT_FALSE(resolve_access(table, command, "main", "main", Origin::local("corvane://localhost/")))
        << command;
    EXPECT_FALSE(resolve_access(table, command, "main", "main", Origin::remote("https://app.corvane.com/")))
        << command;
  }
  EXPECT_EQ(resolve_access(table, "plugin:http|fetch", "main", "main", Origin::local("corvane://localhost/"))
                ->size(),
            2u);
}

TEST(ResolveAccess, DeniedRowsWinAndWebviewPatternsAlsoAdmit) {
  PermissionTable table;
  CommandGrant by_webview;
  by_webview.webviews = {"panel-*"};
  table.allowed["plugin:x|y"] = {by_webview};
  const Origin local = Origin::local("corvane://localhost/");
  EXPECT_TRUE(resolve_access(table, "plugin:x|y", "other", "panel-1", local));
  EXPECT_FALSE(resolve_access(table, "plugin:x|y", "panel-1", "other", local));
  CommandGrant deny;
  deny.windows = {"*"};
  table.denied["plugin:x|y"] = {deny};
  EXPECT_FALSE(resolve_access(table, "plugin:x|y", "other", "panel-1", local));
}

TEST(ResolveAccess, RemoteRowsMatchTheirUrlPattern) {
  PermissionTable table;
  CommandGrant remote;
  remote.origin = OriginKind::Remote;
  remote.remote_url_pattern = "https://*.example.com/*";
  remote.windows = {"main"};
  table.allowed["plugin:x|y"] = {remote};
  EXPECT_TRUE(resolve_access(table, "plugin:x|y", "main", "main", Origin::remote("https://a.example.com/p")));
  EXPECT_FALSE(resolve_access(table, "plugin:x|y", "main", "main", Origin::remote("https://example.org/")));
  EXPECT_FALSE(resolve_access(table, "plugin:x|y", "main", "main", Origin::local("corvane://localhost/")));
}

TEST(PermissionSets, UnknownIdentifiersAndRemoteCapabilitiesAreRefused) {
  Capability c;
  c.identifier = "x";
  c.windows = {"main"};
  c.permissions = {{"http:allow-teleport", {}, {}}};
  auto bad = resolve_permission_table({c});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "capability x: unknown permission http:allow-teleport");
  c.permissions = {{"core:window:deny-set-title", {}, {}}};
  auto denied = resolve_permission_table({c});
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->denied.count("plugin:window|set_title"), 1u);
  c.local = false;
  EXPECT_FALSE(resolve_permission_table({c}));
}

TEST(GlobMatch, WholeLabelCaseSensitive) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"signin-*", "signin-0", true},
      {"signin-*", "signin", false},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"?ain", "main", true},
      {"*-0", "signin-0", true},
      {"**", "x", true},
      {"m*n", "m*n", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(DetermineOrigin, RegisteredSchemesAreLocal) {
  const std::set<std::string> local = {"corvane", "corvane-asset", "corvane-ipc"};
  struct Case {
    const char* url;
    OriginKind kind;
  };
  const Case cases[] = {
      {"corvane://localhost/index.html", OriginKind::Local},
      {"corvane-asset://localhost/tmp/page.html", OriginKind::Local},
      {"https://app.corvane.com/", OriginKind::Remote},
      {"about:blank", OriginKind::Remote},
      {"file:///etc/passwd", OriginKind::Remote},
      {"http://localhost/", OriginKind::Remote},
      {"not a url", OriginKind::Remote},
  };
  for (const auto& c : cases) {
    Origin origin = determine_origin(std::string(c.url), local);
    EXPECT_EQ(origin.kind, c.kind) << c.url;
    EXPECT_EQ(origin.url, c.url);
  }
  EXPECT_EQ(determine_origin(fail("no page yet"), local).kind, OriginKind::Remote);
}

TEST(EventNames, OnlyTheAllowedCharacters) {
  for (const char* ok : {"wex-update", "corvane://resize", "a_b/c:d-9"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "a.b", "é", "x;alert(1)", "a\"b"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace corvane::bridge
