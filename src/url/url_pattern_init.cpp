/*
 * Builds a full set of components from the caller's defaults, then a base URL, then the given
 * init, each overriding the one before. process_init() does this in one pass and fails on an
 * unparsable base URL or a component rejected by its canonicalizer. For patterns, the given texts
 * are kept as syntax and base URL text is escaped; for URLs, the given texts are canonicalized.
 * The protocol is settled first because the hostname, port and pathname steps read it from the
 * result.
 */
#include "url/url_pattern_init.h"

#include "url/url.h"
#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_parser.h"

namespace corvane::url::pattern {
namespace {

// Base URL text is literal, so in a pattern its syntax characters are escaped: "/a+b" becomes
// "/a\+b" and does not gain a modifier.
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// In a pattern, "\/x" and "{/x}?" also begin with a slash once parsed, so they count as absolute
// and are not joined to the base path.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string strip_prefix(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return std::string(value);
}

std::string strip_suffix(std::string_view value, char c) {
  if (!value.empty() && value.back() == c) value.remove_suffix(1);
  return std::string(value);
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  // The base URL is folded into the other components, so the result carries none.
  result.base_url.reset();
  const bool pattern = type == InitType::pattern;
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return fail("invalid base URL \"" + *init.base_url + "\": " + parsed.error().message);
    base = std::move(*parsed);
    const bool p = init.protocol.has_value();
    const bool h = p || init.hostname.has_value();
    const bool po = h || init.port.has_value();
    const bool pa = po || init.pathname.has_value();
    const bool s = pa || init.search.has_value();
    if (!p) result.protocol = process_base_url_string(base->scheme(), type);
    // Credentials are inherited only for URLs, never for patterns, and only if init names no
    // protocol, hostname, port or username.
    if (!pattern && !p && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(base->username(), type);
    }
    if (!pattern && !p && !init.hostname && !init.port && !init.username && !init.password) {
      result.password = process_base_url_string(base->password(), type);
    }
    if (!h) result.hostname = process_base_url_string(base->hostname(), type);
    // A port is made of digits, so there is nothing to escape.
    if (!po) result.port = base->port();
    if (!pa) result.pathname = process_base_url_string(base->pathname(), type);
    if (!s) result.search = process_base_url_string(base->query().value_or(""), type);
    if (!s && !init.hash) result.hash = process_base_url_string(base->fragment().value_or(""), type);
  }
  if (init.protocol) {
    const std::string stripped = strip_suffix(*init.protocol, ':');
    if (pattern) {
      result.protocol = stripped;
    } else {
      auto canonical = canonicalize_protocol(stripped);
      if (!canonical) return fail(canonical.error());
      result.protocol = std::move(*canonical);
    }
  }
  if (init.username) {
    if (pattern) {
      result.username = init.username;
    } else {
      result.username = *canonicalize_username(*init.username);
    }
  }
  if (init.password) {
    if (pattern) {
      result.password = init.password;
    } else {
      result.password = *canonicalize_password(*init.password);
    }
  }
  if (init.hostname) {
    if (pattern) {
      result.hostname = init.hostname;
    } else {
      auto canonical = canonicalize_hostname(*init.hostname, result.protocol);
      if (!canonical) return fail(canonical.error());
      result.hostname = std::move(*canonical);
    }
  }
  if (init.port) {
    if (pattern) {
      result.port = init.port;
    } else {
      auto canonical = canonicalize_port(*init.port, result.protocol);
      if (!canonical) return fail(canonical.error());
      result.port = std::move(*canonical);
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative path replaces what follows the last slash of the base path: "d" against "/a/b/c"
    // gives "/a/b/d". The base part is escaped for patterns before joining, while the given part
    // keeps its syntax. An opaque base path has no segments to resolve against.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base->pathname(), type);
      const size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (pattern) {
      result.pathname = std::move(pathname);
    } else {
      // Without a protocol the pathname is treated like that of a special scheme; only a known
      // non-special one selects the opaque form.
      const std::string protocol = result.protocol.value_or("");
      auto canonical = protocol.empty() || is_special_scheme(protocol)
                           ? canonicalize_pathname(pathname)
                           : canonicalize_opaque_pathname(pathname);
      if (!canonical) return fail(canonical.error());
      result.pathname = std::move(*canonical);
    }
  }
  if (init.search) {
    const std::string stripped = strip_prefix(*init.search, '?');
    if (pattern) {
      result.search = stripped;
    } else {
      auto canonical = canonicalize_search(stripped);
      if (!canonical) return fail(canonical.error());
      result.search = std::move(*canonical);
    }
  }
  if (init.hash) {
    const std::string stripped = strip_prefix(*init.hash, '#');
    if (pattern) {
      result.hash = stripped;
    } else {
      auto canonical = canonicalize_hash(stripped);
      if (!canonical) return fail(canonical.error());
      result.hash = std::move(*canonical);
    }
  }
  return result;
}

}  // namespace corvane::url::pattern
