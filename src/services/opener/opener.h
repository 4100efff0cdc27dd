#pragma once
// The external-opening service: hands URLs and files to the system's default handler.
// The shell's own policies call it natively; pages reach it through three commands
// ("plugin:opener|open_url", "...|open_path", "...|reveal_item_in_dir") under the
// permission table; and it puts OPENER_CLICK_SCRIPT into every page.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/bridge.h"
#include "services/opener/launcher.h"
#include "shell/app.h"

namespace corvane::opener {

inline constexpr std::string_view kServiceName = "opener";

struct Options {
  // Test builds only: the program run instead of the system's open command.
  std::optional<std::string> launcher;
};

// Sends new-tab clicks (target "_blank", Ctrl, Shift) on http, https, mailto and tel links
// to "plugin:opener|open_url" instead of the engine. Top frame only.
extern const std::string OPENER_CLICK_SCRIPT;

class OpenerService final : public shell::Service, public std::enable_shared_from_this<OpenerService> {
 public:
  explicit OpenerService(Options options);

  std::string name() const override { return std::string(kServiceName); }
  // Makes the service findable from the application (find_opener).
  Status setup(shell::App& app) override;

  // The native open of the shell's policies: starts the system's open command and returns
  // at once, so that the window never waits for a browser to start. Not subject to any
  // scope. Like the page command, it drops the attachment fields of mailto URLs.
  Status open_url(const std::string& url) const;
  // The native reveal: shows the folder of the file at `path` (on macOS with the file
  // selected) and returns at once.
  Status reveal(const std::filesystem::path& path) const;

  // The page commands.
  std::shared_ptr<bridge::Plugin> plugin() const;

  const LauncherSettings& launcher() const { return launcher_; }

 private:
  LauncherSettings launcher_;
};

// Registers the service, its page commands and its click script.
std::shared_ptr<OpenerService> install(shell::Builder& builder, bridge::Bridge& bridge, Options options);

// The registered service of a running application, or null.
std::shared_ptr<OpenerService> find_opener(shell::App& app);

// The native open and reveal through the registered service; fail when there is none.
Status open_url(shell::App& app, const std::string& url);
Status reveal(shell::App& app, const std::filesystem::path& path);

// The scope rule of the page commands: no deny entry matches and some allow entry does.
// Entries are {"url": <URL pattern>} for URLs and {"path": <glob>} for paths.
bool url_in_scope(const bridge::UrlScope& scope, const std::string& url);
bool path_in_scope(const bridge::UrlScope& scope, const std::string& path);

// The path as the system would open it: absolute, with its symlinks resolved and "." and
// ".." folded away; nullopt when it cannot be worked out.
std::optional<std::filesystem::path> resolve_path(const std::string& path);

// The resolved path when the scope admits it, else the refusal the page receives
// ("Not allowed to open path <path>"). The scope is checked against the resolved path, so
// "<allowed>/../x" and a symlink out of an allowed folder are refused, and the path that
// was checked is the one opened.
Result<std::filesystem::path> scoped_path(const bridge::UrlScope& scope, const std::string& path,
                                          const std::optional<std::string>& with);

}  // namespace corvane::opener
