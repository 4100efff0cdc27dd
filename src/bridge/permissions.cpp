/*
 * Turns the configured capabilities into rows of grants keyed by full command name, then decides
 * calls from those rows. resolve_permission_table builds the table; resolve_access picks the rows
 * that fit a command, its window, webview and origin; gather_scope follows the scope ids in those
 * rows back to URL patterns. Scope ids mean something only within the table that issued them, so
 * rows must be passed on with their own table. The functions keep no state between calls.
 */
#include "bridge/permissions.h"

#include "bridge/permission_sets.h"
#include "url/url_pattern.h"

namespace corvane::bridge {

std::string service_command(std::string_view service, std::string_view command) {
  std::string out = "plugin:";
  out += service;
  out += '|';
  out += command;
  return out;
}

Result<PermissionTable> resolve_permission_table(const std::vector<Capability>& capabilities) {
  PermissionTable table;
  ScopeId next_scope = 1;
  for (const auto& capability : capabilities) {
    // One non-local capability fails the whole resolution and no partial table is returned, so
    // every row built below is a Local one without a URL pattern.
    if (!capability.local) {
      return fail("capability " + capability.identifier +
                  ": only the shell's own pages can be granted commands");
    }
    for (const auto& entry : capability.permissions) {
      auto expanded = expand_permission(entry.identifier);
      if (!expanded)
        return fail("capability " + capability.identifier + ": unknown permission " + entry.identifier);
      // An entry without patterns leaves the row's scope unset, and gather_scope then adds nothing
      // for that row.
      const bool scoped = !entry.allow.empty() || !entry.deny.empty();
      for (const auto& command : expanded->commands) {
        CommandGrant grant;
        grant.origin = OriginKind::Local;
        grant.windows = capability.windows;
        grant.webviews = capability.webviews;
        if (scoped) {
          UrlScope scope;
          for (const auto& pattern : entry.allow) scope.allow.push_back(Json{{"url", pattern}});
          for (const auto& pattern : entry.deny) scope.deny.push_back(Json{{"url", pattern}});
          // Ids go to commands, not entries: a first scoped entry that expands to three commands
          // uses ids 1, 2 and 3, each with its own copy of the patterns.
          grant.scope = next_scope;
          table.scopes.emplace(next_scope++, std::move(scope));
        }
        auto& rows = expanded->deny ? table.denied[command] : table.allowed[command];
        // Rows accumulate: when two entries grant the same command, both rows stay and
        // gather_scope later joins their patterns.
        rows.push_back(std::move(grant));
      }
    }
  }
  return table;
}

namespace {

bool origin_matches(const CommandGrant& grant, const Origin& origin) {
  if (grant.origin != origin.kind) return false;
  // A local row matches on the kind alone. A remote row also needs a pattern that parses and fits
  // the page's URL, otherwise it admits nothing.
  if (grant.origin == OriginKind::Local) return true;
  if (!grant.remote_url_pattern) return false;
  auto pattern = url::UrlPattern::parse(*grant.remote_url_pattern);
  return pattern && pattern->test(origin.url);
}

// One hit in either list is enough, so a row with windows {"main"} and no webviews covers every
// webview in that window. With both lists empty the row matches nothing.
bool label_matches(const CommandGrant& grant, const std::string& window, const std::string& webview) {
  for (const auto& p : grant.webviews) {
    if (glob_match(p, webview)) return true;
  }
  for (const auto& p : grant.windows) {
    if (glob_match(p, window)) return true;
  }
  return false;
}

std::vector<CommandGrant> matching(const std::map<std::string, std::vector<CommandGrant>>& rows,
                                   const std::string& command, const std::string& window,
                                   const std::string& webview, const Origin& origin) {
  std::vector<CommandGrant> out;
  auto it = rows.find(command);
  if (it == rows.end()) return out;
  for (const auto& grant : it->second) {
    if (origin_matches(grant, origin) && label_matches(grant, window, webview)) out.push_back(grant);
  }
  return out;
}

}  // namespace

std::optional<std::vector<CommandGrant>> resolve_access(const PermissionTable& table,
                                                        const std::string& command, const std::string& window,
                                                        const std::string& webview, const Origin& origin) {
  // Denied rows come first, so one match refuses the call however many allowed rows fit and
  // whatever scope the denied row carries.
  if (!matching(table.denied, command, window, webview, origin).empty()) return std::nullopt;
  auto allowed = matching(table.allowed, command, window, webview, origin);
  if (allowed.empty()) return std::nullopt;
  return allowed;
}

UrlScope gather_scope(const PermissionTable& table, const std::vector<CommandGrant>& grants,
                      const std::string& service) {
  UrlScope out;
  auto add = [&out](const UrlScope& scope) {
    out.allow.insert(out.allow.end(), scope.allow.begin(), scope.allow.end());
    out.deny.insert(out.deny.end(), scope.deny.begin(), scope.deny.end());
  };
  for (const auto& grant : grants) {
    if (!grant.scope) continue;
    auto it = table.scopes.find(*grant.scope);
    if (it != table.scopes.end()) add(it->second);
  }
  if (auto it = table.global_scopes.find(service); it != table.global_scopes.end()) add(it->second);
  return out;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point for the last "*": linear in practice and
  // without recursion on long labels.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // The star test must precede the literal one, or a "*" in the text would consume the pattern's
    // star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and retries. For "*ab" on "aab", the "b"
      // fails at index 1, so matching restarts there and succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace corvane::bridge
