/*
 * Compiles scope entries into URL patterns and tests URLs against them. compile passes each allow
 * and deny entry through scope_pattern, and one bad entry fails the whole scope, so a malformed
 * deny rule cannot silently drop out. admits then works on the compiled lists alone.
 */
#include "services/http_fetch/url_scope.h"

#include <algorithm>

#include "url/url_pattern_constructor_string.h"

namespace corvane::http_fetch {
namespace {

// A scope component left out (or empty, or a bare "/" path) matches anything.
std::string any_when_empty(std::optional<std::string> component, bool root_path_too) {
  std::string text = component.value_or("");
  if (text.empty() || (root_path_too && text == "/")) return "*";
  return text;
}

}  // namespace

Result<url::UrlPattern> scope_pattern(const bridge::Json& entry) {
  std::string text;
  if (entry.is_string()) {
    text = entry.get<std::string>();
  } else if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
    text = entry["url"].get<std::string>();
  } else {
    return fail("`" + entry.dump() +
                "` is not a valid URL pattern: expected a string or an object with \"url\"");
  }
  auto invalid = [&](const Error& e) {
    return fail("`" + text + "` is not a valid URL pattern: " + e.message);
  };
  auto parsed = url::pattern::parse_constructor_string(text);
  if (!parsed) return invalid(parsed.error());
  url::pattern::UrlPatternInit init = std::move(*parsed);
  if (!init.protocol) return invalid(Error("relative pattern without a base URL"));
  init.search = any_when_empty(std::move(init.search), false);
  init.hash = any_when_empty(std::move(init.hash), false);
  init.pathname = any_when_empty(std::move(init.pathname), true);
  auto pattern = url::UrlPattern::from_init(init);
  if (!pattern) return invalid(pattern.error());
  return std::move(*pattern);
}

Result<CompiledScope> CompiledScope::compile(const bridge::UrlScope& scope) {
  CompiledScope compiled;
  for (auto [entries, target] : {std::pair{&scope.allow, &compiled.allow_}, {&scope.deny, &compiled.deny_}}) {
    for (const bridge::Json& entry : *entries) {
      auto pattern = scope_pattern(entry);
      if (!pattern) return fail(pattern.error());
      target->push_back(std::move(*pattern));
    }
  }
  return compiled;
}

bool CompiledScope::admits(std::string_view url) const {
  auto matches = [&](const url::UrlPattern& p) { return p.test(url); };
  // Deny wins over allow, whatever the order of the entries. An empty allow list admits nothing.
  return std::none_of(deny_.begin(), deny_.end(), matches) &&
         std::any_of(allow_.begin(), allow_.end(), matches);
}

}  // namespace corvane::http_fetch
