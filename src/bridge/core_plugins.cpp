/*
 * Builds the plugins that answer page calls about the application, paths, windows, webviews and
 * resources. A Group collects handlers by command name, and finish() then reads the permission
 * table and gives the names left over a handler that refuses. Window queries go through on_window,
 * which finds the window first, so a query body can count on having one. Errors travel back as
 * Result values, and a handler stops at the first one it meets. The app and path groups copy the
 * config strings they need, so their handlers do not refer to the config later.
 */
#include "bridge/core_plugins.h"

#include <filesystem>
#include <set>

#include "base/paths.h"
#include "bridge/permission_sets.h"
#include "shell/app.h"

namespace corvane::bridge {
namespace {

namespace fs = std::filesystem;

Json size_json(shell::PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }
Json position_json(shell::PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
Json monitor_json(const shell::Monitor& m) {
  return {{"name", m.name},
          {"size", size_json(m.size)},
          {"position", position_json(m.position)},
          {"scaleFactor", m.scale_factor}};
}

// Passes an error on unchanged and builds JSON straight from a value, so T must be a type Json can
// be constructed from. Sizes, positions and monitors go through the helpers above instead.
template <typename T>
Result<Reply> to_reply(const Result<T>& value) {
  if (!value) return fail(value.error());
  return Reply(Json(*value));
}

// Registers the group's every command; those without an implementation here refuse
// with a message naming what this shell does not offer.
class Group {
 public:
  explicit Group(const std::string& service) : plugin_(std::make_shared<Plugin>(service)) {}

  // Records the name as well as the handler, so that finish() does not put a refusal in its place.
  Group& on(const std::string& name, SyncCommandHandler handler) {
    plugin_->sync_command(name, std::move(handler));
    implemented_.insert(name);
    return *this;
  }

  // Call this last, since it compares the table with the names recorded so far. In "window", for
  // example, the table lists toggle_maximize but no handler is added for it, so it gets a refusal,
  // while title keeps its handler. A service that is not in the table gets no refusals.
  std::shared_ptr<Plugin> finish() {
    if (const auto* perms = find_service_permissions(plugin_->name())) {
      for (const auto& command : perms->commands) {
        if (implemented_.count(command)) continue;
        // The full name is captured by copy because the handler outlives this loop.
        const std::string full = service_command(plugin_->name(), command);
        plugin_->sync_command(command, [full](const Invocation&) -> Result<Reply> {
          return fail(full + " is not available in this shell");
        });
      }
    }
    return plugin_;
  }

 private:
  std::shared_ptr<Plugin> plugin_;
  std::set<std::string> implemented_;
};

// The window a query is about: the "label" argument, or the caller's window.
Result<shell::Window*> target_window(const Invocation& inv) {
  auto label = inv.optional_arg<std::string>("label");
  if (!label) return fail(label.error());
  // An absent label selects the calling window. A label that names no window is an error and does
  // not fall back to the caller.
  const std::string name = label->value_or(inv.window_label);
  // Without an app the lookup gives null, and the call fails in the same way as for an unknown
  // label.
  shell::Window* window = inv.app ? inv.app->window(name) : nullptr;
  if (!window) return fail("window not found: " + name);
  return window;
}

using WindowQuery = std::function<Result<Reply>(const Invocation&, shell::Window&)>;
// Looks the window up when the command is called, not when it is registered, so the handler stores
// no window pointer that could outlive its window. A failed lookup returns before the query runs.
SyncCommandHandler on_window(WindowQuery query) {
  return [query = std::move(query)](const Invocation& inv) -> Result<Reply> {
    auto window = target_window(inv);
    if (!window) return fail(window.error());
    return query(inv, **window);
  };
}

// Makes a handler from a const getter without arguments. T is deduced from the member pointer, so
// getters of different result types share this one wrapper as long as to_reply can convert the
// result.
template <typename T>
SyncCommandHandler window_value(Result<T> (shell::Window::*getter)() const) {
  return on_window([getter](const Invocation&, shell::Window& w) { return to_reply((w.*getter)()); });
}

std::shared_ptr<Plugin> app_group(const AppConfig& config) {
  // Converted once here and then captured by copy in the handlers below.
  const Json name = config.product_name, version = config.version, identifier = config.identifier;
  Group g("app");
  g.on("name", [name](const Invocation&) -> Result<Reply> { return Reply(name); });
  g.on("version", [version](const Invocation&) -> Result<Reply> { return Reply(version); });
  g.on("identifier", [identifier](const Invocation&) -> Result<Reply> { return Reply(identifier); });
  g.on("shell_version", [](const Invocation&) -> Result<Reply> { return Reply(Json(kShellVersion)); });
  g.on("supports_multiple_windows", [](const Invocation&) -> Result<Reply> { return Reply(Json(true)); });
  g.on("bundle_type", [](const Invocation&) -> Result<Reply> {
    return Reply(Json(build_platform() == Platform::MacOS ? "app" : "appdir"));
  });
  return g.finish();
}

// Fails when the argument cannot be read as a string. The text is not normalised, so a command
// that needs that calls normal() itself.
Result<fs::path> path_arg(const Invocation& inv, const char* key) {
  auto text = inv.arg<std::string>(key);
  if (!text) return fail(text.error());
  return fs::path(*text);
}

// Lexical normal form without a trailing separator ("." for nothing).
std::string normal(const fs::path& path) {
  // Works on the text alone, so the path need not exist and symbolic links are not followed.
  // "a/../b/" becomes "b/" here, and the loop then trims it to "b". The root "/" survives because
  // the loop stops at one character.
  std::string out = path.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // An empty path is still empty after lexically_normal, while "a/.." has already become ".".
  return out.empty() ? "." : out;
}

// Apart from resolve, which reads the working directory, and resolve_directory, which looks up
// base directories, these commands work purely on the text of their arguments.
std::shared_ptr<Plugin> path_group(const AppConfig& config) {
  const std::string identifier = config.identifier;
  Group g("path");
  g.on("normalize", [](const Invocation& inv) -> Result<Reply> {
    auto path = path_arg(inv, "path");
    if (!path) return fail(path.error());
    return Reply(Json(normal(*path)));
  });
  g.on("join", [](const Invocation& inv) -> Result<Reply> {
    auto parts = inv.arg<std::vector<std::string>>("paths");
    if (!parts) return fail(parts.error());
    fs::path out;
    // An absolute part replaces what was gathered before it: "a", "/b", "c" gives "/b/c". An empty
    // list gives "." through normal().
    for (const auto& p : *parts) out /= p;
    return Reply(Json(normal(out)));
  });
  g.on("resolve", [](const Invocation& inv) -> Result<Reply> {
    auto parts = inv.arg<std::vector<std::string>>("paths");
    if (!parts) return fail(parts.error());
    std::error_code ec;
    // The error_code form does not throw when the working directory cannot be read, so the failure
    // can be sent as a reply. An absolute part below discards this start: "a", "/b", "../c" gives
    // "/c".
    fs::path out = fs::current_path(ec);
    if (ec) return fail(ec.message());
    for (const auto& p : *parts) out /= p;
    return Reply(Json(normal(out)));
  });
  g.on("dirname", [](const Invocation& inv) -> Result<Reply> {
    auto path = path_arg(inv, "path");
    if (!path) return fail(path.error());
    // Normalising first removes a trailing separator, so "/a/b/" gives "/a" and not "/a/b".
    fs::path p = fs::path(normal(*path));
    // The root has no relative part and is refused, while a single name such as "a" has no parent
    // part and gives ".".
    if (!p.has_relative_path()) return fail("Couldn't get the parent directory");
    return Reply(Json(p.has_parent_path() ? p.parent_path().string() : std::string(".")));
  });
  g.on("basename", [](const Invocation& inv) -> Result<Reply> {
    auto path = path_arg(inv, "path");
    if (!path) return fail(path.error());
    auto ext = inv.optional_arg<std::string>("ext");
    if (!ext) return fail(ext.error());
    // Without normal() a trailing separator would leave an empty filename; with it "/a/b/" gives
    // "b".
    std::string name = fs::path(normal(*path)).filename().string();
    if (name.empty() || name == "/" || name == "..") return fail("Couldn't get the basename");
    if (*ext && !(*ext)->empty()) {
      // The extension may come with or without its dot: "txt" and ".txt" both turn "a.txt" into
      // "a".
      std::string suffix = (**ext)[0] == '.' ? **ext : "." + **ext;
      // The name must be longer than the suffix, so ".txt" with the extension "txt" stays whole
      // and does not become empty.
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
      }
    }
    return Reply(Json(name));
  });
  g.on("extname", [](const Invocation& inv) -> Result<Reply> {
    auto path = path_arg(inv, "path");
    if (!path) return fail(path.error());
    // The extension includes its dot and starts at the last one, so "a.tar.gz" gives ".gz" and the
    // reply is "gz". A name without an extension, such as "a" or ".profile", gives an empty
    // string, and "a." gives a lone dot; both fall under the size check.
    std::string ext = path->extension().string();
    if (ext.size() < 2) return fail("Couldn't get the extension of the file");
    return Reply(Json(ext.substr(1)));
  });
  g.on("is_absolute", [](const Invocation& inv) -> Result<Reply> {
    auto path = path_arg(inv, "path");
    if (!path) return fail(path.error());
    return Reply(Json(path->is_absolute()));
  });
  // Base directories by name: "home", "temp", "appConfig", "appCache", "appData".
  g.on("resolve_directory", [identifier](const Invocation& inv) -> Result<Reply> {
    auto directory = inv.arg<std::string>("directory");
    if (!directory) return fail(directory.error());
    auto sub = inv.optional_arg<std::string>("path");
    if (!sub) return fail(sub.error());
    std::optional<fs::path> base;
    if (*directory == "home")
      base = home_directory(PathEnvironment::current());
    else if (*directory == "temp")
      base = fs::temp_directory_path();
    else if (*directory == "appConfig")
      base = config_directory(identifier);
    else if (*directory == "appCache")
      base = cache_directory(identifier);
    else if (*directory == "appData")
      base = data_directory(identifier);
    else
      return fail(inv.invalid_arg("directory", "unknown base directory `" + *directory + "`"));
    // The name was recognised but its lookup gave no directory. An unknown name has already been
    // refused as an invalid argument.
    if (!base) return fail("the " + *directory + " directory cannot be found");
    fs::path out = *base;
    if (*sub) {
      fs::path rel(**sub);
      // Joining an absolute path would replace the base directory altogether, so it is refused
      // before the join.
      if (rel.is_absolute()) return fail(inv.invalid_arg("path", "expected a relative path"));
      out /= rel;
    }
    return Reply(Json(normal(out)));
  });
  return g.finish();
}

// Three commands need no particular window: get_all_windows, primary_monitor and
// monitor_from_point ask the app. The others take the optional "label" argument handled by
// target_window.
std::shared_ptr<Plugin> window_group() {
  Group g("window");
  g.on("get_all_windows", [](const Invocation& inv) -> Result<Reply> {
    Json labels = Json::array();
    // Without an app the reply is an empty list, not an error.
    if (inv.app) {
      for (auto* w : inv.app->windows()) labels.push_back(w->label());
    }
    return Reply(labels);
  });
  // These getters return values that convert to JSON directly. The sizes, positions and monitors
  // further down need their own conversion and so use on_window.
  g.on("scale_factor", window_value(&shell::Window::scale_factor));
  g.on("is_maximized", window_value(&shell::Window::is_maximized));
  g.on("is_minimized", window_value(&shell::Window::is_minimized));
  g.on("is_fullscreen", window_value(&shell::Window::is_fullscreen));
  g.on("is_decorated", window_value(&shell::Window::is_decorated));
  g.on("is_visible", window_value(&shell::Window::is_visible));
  g.on("is_resizable", window_value(&shell::Window::is_resizable));
  g.on("is_focused", window_value(&shell::Window::is_focused));
  g.on("title", window_value(&shell::Window::title));
  g.on("inner_size", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto v = w.inner_size();
         if (!v) return fail(v.error());
         return Reply(size_json(*v));
       }));
  g.on("outer_size", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto v = w.outer_size();
         if (!v) return fail(v.error());
         return Reply(size_json(*v));
       }));
  g.on("inner_position", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto v = w.inner_position();
         if (!v) return fail(v.error());
         return Reply(position_json(*v));
       }));
  g.on("outer_position", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto v = w.outer_position();
         if (!v) return fail(v.error());
         return Reply(position_json(*v));
       }));
  g.on("available_monitors", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto v = w.available_monitors();
         if (!v) return fail(v.error());
         Json out = Json::array();
         for (const auto& m : *v) out.push_back(monitor_json(m));
         return Reply(out);
       }));
  g.on("current_monitor", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto v = w.current_monitor();
         if (!v) return fail(v.error());
         // Having no current monitor is a valid answer and is sent as null; an error means that
         // the query itself failed.
         return Reply(*v ? monitor_json(**v) : Json(nullptr));
       }));
  g.on("primary_monitor", [](const Invocation& inv) -> Result<Reply> {
    if (!inv.app) return Reply(Json(nullptr));
    auto v = inv.app->available_monitors();
    if (!v) return fail(v.error());
    // The first entry of the app's list is reported as the primary monitor, so the answer depends
    // on the order of that list.
    return Reply(v->empty() ? Json(nullptr) : monitor_json(v->front()));
  });
  g.on("monitor_from_point", [](const Invocation& inv) -> Result<Reply> {
    auto x = inv.arg<double>("x");
    if (!x) return fail(x.error());
    auto y = inv.arg<double>("y");
    if (!y) return fail(y.error());
    if (!inv.app) return Reply(Json(nullptr));
    auto v = inv.app->available_monitors();
    if (!v) return fail(v.error());
    for (const auto& m : *v) {
      // The left and top edges belong to a monitor, but the right and bottom edges do not, so
      // neighbours do not both claim a shared edge. With one monitor at x 0, 1920 wide, and the
      // next at x 1920, the point x = 1920 falls on the second.
      if (*x >= m.position.x && *x < double(m.position.x) + m.size.width && *y >= m.position.y &&
          *y < double(m.position.y) + m.size.height) {
        return Reply(monitor_json(m));
      }
    }
    return Reply(Json(nullptr));
  });
  g.on("internal_toggle_maximize", on_window([](const Invocation&, shell::Window& w) -> Result<Reply> {
         auto resizable = w.is_resizable();
         if (!resizable) return fail(resizable.error());
         // A window that cannot be resized is left alone, and the reply is the same null as after
         // a change, so the page cannot tell the two apart from it.
         if (!*resizable) return Reply(Json(nullptr));
         auto maximized = w.is_maximized();
         if (!maximized) return fail(maximized.error());
         auto done = *maximized ? w.unmaximize() : w.maximize();
         if (!done) return fail(done.error());
         return Reply(Json(nullptr));
       }));
  return g.finish();
}

std::shared_ptr<Plugin> webview_group() {
  Group g("webview");
  g.on("get_all_webviews", [](const Invocation& inv) -> Result<Reply> {
    Json out = Json::array();
    if (inv.app) {
      for (auto* w : inv.app->windows()) {
        // Windows without a webview are left out, so this list can be shorter than that of
        // get_all_windows.
        if (auto* view = w->webview()) out.push_back({{"label", view->label()}, {"windowLabel", w->label()}});
      }
    }
    return Reply(out);
  });
  // Adds a second lookup to on_window: the "label" argument still names a window, and its webview
  // is then taken from it. A window without one gives an error before the query runs.
  auto on_webview = [](auto query) {
    return on_window([query](const Invocation&, shell::Window& w) -> Result<Reply> {
      auto* view = w.webview();
      if (!view) return fail("window " + w.label() + " has no webview");
      return query(*view);
    });
  };
  g.on("webview_position", on_webview([](shell::Webview& v) -> Result<Reply> {
         auto p = v.position();
         if (!p) return fail(p.error());
         return Reply(position_json(*p));
       }));
  g.on("webview_size", on_webview([](shell::Webview& v) -> Result<Reply> {
         auto s = v.size();
         if (!s) return fail(s.error());
         return Reply(size_json(*s));
       }));
  return g.finish();
}

std::shared_ptr<Plugin> resources_group() {
  Group g("resources");
  g.on("close", [](const Invocation& inv) -> Result<Reply> {
    auto rid = inv.arg<ResourceId>("rid");
    if (!rid) return fail(rid.error());
    // With no resource table the id cannot be looked up, so the call fails with the message for an
    // invalid id.
    if (!inv.resources) return fail(invalid_resource_message(*rid));
    auto closed = inv.resources->close(*rid);
    if (!closed) return fail(closed.error());
    return Reply(Json(nullptr));
  });
  return g.finish();
}

}  // namespace

// The image, menu and tray groups add no handlers, so finish() fills them with refusals from the
// permission table. A page that calls one of those commands gets an error naming it.
std::vector<std::shared_ptr<Plugin>> core_plugins(const AppConfig& config) {
  return {app_group(config), path_group(config),      window_group(),         webview_group(),
          resources_group(), Group("image").finish(), Group("menu").finish(), Group("tray").finish()};
}

}  // namespace corvane::bridge
