/*
 * Checks what a page asks to open against its permission scope, turns it into launch commands and
 * runs them off the calling thread. The handlers made in plugin() answer refusals at once and
 * otherwise report from a detached thread when the programs have ended. The native open_url and
 * reveal skip the scope and return as soon as the program has started. install registers the
 * service with the builder, and the free functions find it only after setup has handed it to the
 * application.
 */
#include "services/opener/opener.h"

#include <filesystem>
#include <set>
#include <thread>

#include "services/opener/mailto.h"
#include "url/url_pattern.h"

namespace corvane::opener {
namespace {

namespace fs = std::filesystem;

// The listener sits on window in the bubbling phase, so a page handler that already called
// preventDefault keeps its click. composedPath also finds a link inside an open shadow tree, and
// toUpperCase lets the lower-case "a" of an XHTML page match. Links with a scheme other than the
// four listed stay with the engine.
std::string build_click_script() {
  std::string script = R"js((function () {
  "use strict";
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((n) => typeof n.nodeName === "string" && n.nodeName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    const url = new URL(link.href);
    if (["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) {
      e.preventDefault();
      window.)js";
  script += bridge::kGlobalName;
  script += R"js(.invoke("plugin:opener|open_url", { url: url.href });
    }
  });
})();
)js";
  return script;
}

// Matches when the entry's value under `key` matches; an entry that cannot be read
// matches too, so that a broken deny entry refuses rather than admits.
template <typename Test>
bool entry_matches(const bridge::Json& entry, const char* key, Test test, bool broken_matches) {
  // An entry is either the bare pattern string or an object holding it under `key`. A deny object
  // without that key counts as broken and refuses every target, while an allow object without it
  // admits none.
  const bridge::Json* value = &entry;
  if (entry.is_object()) {
    auto it = entry.find(key);
    if (it == entry.end()) return broken_matches;
    value = &*it;
  }
  if (!value->is_string()) return broken_matches;
  auto result = test(value->get<std::string>());
  return result ? *result : broken_matches;
}

template <typename Test>
bool in_scope(const bridge::UrlScope& scope, const char* key, Test test) {
  // Deny goes first, so a target matched by both lists is refused; with no allow entries nothing
  // is admitted.
  for (const auto& entry : scope.deny) {
    if (entry_matches(entry, key, test, true)) return false;
  }
  for (const auto& entry : scope.allow) {
    if (entry_matches(entry, key, test, false)) return true;
  }
  return false;
}

std::string refusal(const char* what, const std::string& target, const std::optional<std::string>& with) {
  std::string text = std::string("Not allowed to open ") + what + " " + target;
  if (with) text += " with " + *with;
  return text;
}

// Runs the command off the calling thread and answers when it has ended.
void launch_and_answer(LaunchCommand command, std::shared_ptr<bridge::Responder> responder) {
  // The thread owns the command and a share of the responder, since both must outlive the caller,
  // which returns before the program ends.
  std::thread([command = std::move(command), responder = std::move(responder)] {
    auto done = run_and_wait(command);
    if (done) {
      responder->resolve(nullptr);
    } else {
      responder->reject(done.error().message);
    }
  }).detach();
}

// The commands that show each item's folder; on macOS the item is selected in it. A
// folder is shown once however many of its items are named.
Result<std::vector<LaunchCommand>> reveal_commands(const LauncherSettings& settings,
                                                   const std::vector<std::string>& paths) {
  std::vector<LaunchCommand> commands;
  std::set<std::string> folders;
  for (const auto& item : paths) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(item, ec).lexically_normal();
    // The root folder has no relative part and is refused, since nothing contains it. Building the
    // list launches nothing, so one bad item fails the whole call before any folder is shown.
    if (ec || !absolute.has_relative_path() || !absolute.has_parent_path()) {
      return fail("Path doesn't have a parent: " + item);
    }
    if (settings.platform == Platform::MacOS) {
      commands.push_back(LaunchCommand{settings.program_override.value_or("/usr/bin/open"),
                                       {"-R", "--", absolute.string()}});
    } else if (folders.insert(absolute.parent_path().string()).second) {
      // Reached only for a folder not seen before: "/a/b/x" and "/a/b/y" give one command, for
      // "/a/b".
      auto command = launch_command(settings, absolute.parent_path().string(), std::nullopt);
      if (!command) return fail(command.error());
      commands.push_back(std::move(*command));
    }
  }
  return commands;
}

}  // namespace

// Built during static initialisation, whose order between source files is not fixed, so the
// initialiser of a global in another file must not read it.
const std::string OPENER_CLICK_SCRIPT = build_click_script();

bool url_in_scope(const bridge::UrlScope& scope, const std::string& url) {
  return in_scope(scope, "url", [&url](const std::string& pattern) -> std::optional<bool> {
    auto parsed = url::UrlPattern::parse(pattern);
    // A pattern that does not parse gives no answer, so it refuses as a deny entry and admits
    // nothing as an allow entry.
    if (!parsed) return std::nullopt;
    return parsed->test(url);
  });
}

// Compares the text of `path` as it stands; the page commands come here through scoped_path, which
// resolves it first.
bool path_in_scope(const bridge::UrlScope& scope, const std::string& path) {
  return in_scope(scope, "path", [&path](const std::string& pattern) -> std::optional<bool> {
    return bridge::glob_match(pattern, path);
  });
}

std::optional<fs::path> resolve_path(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  // Resolves the symlinks of the part that exists and folds "." and ".." in the rest.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return std::nullopt;
  return resolved;
}

Result<fs::path> scoped_path(const bridge::UrlScope& scope, const std::string& path,
                             const std::optional<std::string>& with) {
  auto resolved = resolve_path(path);
  // A path that cannot be resolved gets the same refusal as one outside the scope, and the message
  // names the path as it was asked for, not what it resolved to.
  if (!resolved || !path_in_scope(scope, resolved->string())) return fail(refusal("path", path, with));
  return std::move(*resolved);
}

OpenerService::OpenerService(Options options) {
  launcher_.program_override = std::move(options.launcher);
  launcher_.find_desktop_entry = find_installed_desktop_entry;
}

Status OpenerService::setup(shell::App& app) {
  // shared_from_this needs an owning shared_ptr to exist already, which install provides; without
  // one it throws std::bad_weak_ptr.
  app.manage(shared_from_this());
  return {};
}

Status OpenerService::open_url(const std::string& url) const {
  auto command = launch_command(launcher_, safe_mail_link(url), std::nullopt);
  if (!command) return fail(command.error());
  return run_detached(*command);
}

Status OpenerService::reveal(const fs::path& path) const {
  auto commands = reveal_commands(launcher_, {path.string()});
  if (!commands) return fail(commands.error());
  for (const auto& command : *commands) {
    if (auto started = run_detached(command); !started) return started;
  }
  return {};
}

std::shared_ptr<bridge::Plugin> OpenerService::plugin() const {
  auto plugin = std::make_shared<bridge::Plugin>(std::string(kServiceName));
  // The handlers copy these settings rather than capture `this`, so the plugin does not depend on
  // the service staying alive.
  const LauncherSettings settings = launcher_;
  plugin->command("open_url", [settings](bridge::Invocation inv) {
    auto url = inv.arg<std::string>("url");
    if (!url) return inv.responder->reject(url.error().message);
    auto with = inv.optional_arg<std::string>("with");
    if (!with) return inv.responder->reject(with.error().message);
    // The scope judges the URL as the page sent it; a mail link is rebuilt only afterwards, for
    // the launch.
    if (!url_in_scope(inv.scope(), *url)) return inv.responder->reject(refusal("url", *url, *with));
    auto command = launch_command(settings, safe_mail_link(*url), *with);
    if (!command) return inv.responder->reject(command.error().message);
    launch_and_answer(std::move(*command), inv.responder);
  });
  plugin->command("open_path", [settings](bridge::Invocation inv) {
    auto path = inv.arg<std::string>("path");
    if (!path) return inv.responder->reject(path.error().message);
    auto with = inv.optional_arg<std::string>("with");
    if (!with) return inv.responder->reject(with.error().message);
    auto resolved = scoped_path(inv.scope(), *path, *with);
    if (!resolved) return inv.responder->reject(resolved.error().message);
    auto command = launch_command(settings, resolved->string(), *with);
    if (!command) return inv.responder->reject(command.error().message);
    launch_and_answer(std::move(*command), inv.responder);
  });
  plugin->command("reveal_item_in_dir", [settings](bridge::Invocation inv) {
    auto paths = inv.arg<std::vector<std::string>>("paths");
    if (!paths) return inv.responder->reject(paths.error().message);
    const bridge::UrlScope scope = inv.scope();
    std::vector<std::string> resolved_paths;
    // Every path is checked before anything runs, so one refused path rejects the call with no
    // folder shown. An empty list passes through and resolves without launching anything.
    for (const auto& item : *paths) {
      auto resolved = scoped_path(scope, item, std::nullopt);
      if (!resolved) return inv.responder->reject(resolved.error().message);
      resolved_paths.push_back(resolved->string());
    }
    auto commands = reveal_commands(settings, resolved_paths);
    if (!commands) return inv.responder->reject(commands.error().message);
    // One thread runs the commands in turn and stops at the first failure; folders before it have
    // already been shown, and the page gets a single answer.
    std::thread([commands = std::move(*commands), responder = inv.responder] {
      for (const auto& command : commands) {
        if (auto done = run_and_wait(command); !done) return responder->reject(done.error().message);
      }
      responder->resolve(nullptr);
    }).detach();
  });
  return plugin;
}

std::shared_ptr<OpenerService> install(shell::Builder& builder, bridge::Bridge& bridge, Options options) {
  auto service = std::make_shared<OpenerService>(std::move(options));
  builder.service(service);
  bridge.register_plugin(service->plugin());
  builder.init_scripts.push_back(shell::InitScript{OPENER_CLICK_SCRIPT, true});
  return service;
}

std::shared_ptr<OpenerService> find_opener(shell::App& app) { return app.state<OpenerService>(); }

Status open_url(shell::App& app, const std::string& url) {
  auto service = find_opener(app);
  if (!service) return fail("the external-opening service is not registered");
  return service->open_url(url);
}

Status reveal(shell::App& app, const fs::path& path) {
  auto service = find_opener(app);
  if (!service) return fail("the external-opening service is not registered");
  return service->reveal(path);
}

}  // namespace corvane::opener
