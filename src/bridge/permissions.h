#pragma once
// The permission table: which page may call which command, from which window and from
// which kind of origin, and the URL scopes that travel with a grant. Built once from the
// configured capabilities and read-only afterwards.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/app_config.h"

namespace corvane::bridge {

using Json = nlohmann::ordered_json;

enum class OriginKind { Local, Remote };

// Where the calling page comes from: the shell's own content (local) or anywhere else
// (remote, with the page's URL).
struct Origin {
  OriginKind kind = OriginKind::Remote;
  std::string url;

  static Origin local(std::string url) { return {OriginKind::Local, std::move(url)}; }
  static Origin remote(std::string url) { return {OriginKind::Remote, std::move(url)}; }
};

// Allow and deny lists; each entry is an object {"url": <URL pattern>} (or {"path": <glob>}
// for the path commands).
struct UrlScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

using ScopeId = uint64_t;

// One row of the table.
struct CommandGrant {
  OriginKind origin = OriginKind::Local;
  std::optional<std::string> remote_url_pattern;  // remote rows only
  std::vector<std::string> windows;               // glob patterns over window labels
  std::vector<std::string> webviews;              // glob patterns over webview labels
  std::optional<ScopeId> scope;
};

struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<ScopeId, UrlScope> scopes;
  std::map<std::string, UrlScope> global_scopes;  // by service name
  bool has_own_command_manifest = false;
};

// "plugin:<service>|<command>" for a service command.
std::string service_command(std::string_view service, std::string_view command);

// Resolves the capabilities into the table: permission sets expand to their commands in
// order, every scoped permission gets its own scope id counting from 1. An unknown
// permission identifier is an error.
Result<PermissionTable> resolve_permission_table(const std::vector<Capability>& capabilities);

// The rows of `command` that admit a call, or nothing when a denied row matches or no
// allowed row does.
std::optional<std::vector<CommandGrant>> resolve_access(const PermissionTable& table,
                                                        const std::string& command, const std::string& window,
                                                        const std::string& webview, const Origin& origin);

// The matched rows' scopes joined with the service's global scope.
UrlScope gather_scope(const PermissionTable& table, const std::vector<CommandGrant>& grants,
                      const std::string& service);

// Whole-string, case-sensitive glob match: "*" any run, "?" one character.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace corvane::bridge
