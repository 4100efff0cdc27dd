/*
 * Compiles a URL pattern into eight component matchers and runs them against URL strings or init
 * inputs. Parsing a constructor string yields an init, and from_init processes it, fills the gaps
 * with wildcards and compiles each component with its own canonicalizer. The protocol comes first
 * because the compiled protocol decides how the pathname is read. Both exec and test reduce their
 * input to a set of borrowed string views and call match from inside a callback, while the viewed
 * strings are still alive. Input that cannot be parsed or processed never reaches that callback,
 * so it counts as no match and raises no error.
 */
#include "url/url_pattern.h"

#include <functional>

#include "url/url.h"
#include "url/url_parser.h"
#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_constructor_string.h"

namespace corvane::url {

using namespace pattern;

namespace {

// Looks only at the first two characters: "[::1]", "{[::1]}" and an escaped "\[" all qualify. The
// size check keeps input[1] in range.
bool hostname_pattern_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// Runs the compiled protocol against each special scheme, and one hit is enough. A pattern like
// "http{s}?" or "*" therefore counts as special, although its text is not itself a scheme name.
bool matches_special_scheme(const Component& protocol) {
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.match(scheme)) return true;
  }
  return false;
}

// Compiles one component; an error names the component it came from.
Result<Component> compile(const char* name, const std::string& input, const EncodingCallback& encode,
                          const Options& options) {
  auto component = Component::compile(input, encode, options);
  if (!component) return fail(std::string("invalid ") + name + " pattern: " + component.error().message);
  return component;
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view pattern_string, std::optional<std::string_view> base,
                                     UrlPatternOptions options) {
  auto init = parse_constructor_string(pattern_string);
  if (!init) return fail(init.error());
  // Only a base can stand in for a missing protocol, so without one the pattern is refused before
  // any component is compiled.
  if (!base && !init->protocol) return fail("relative pattern without a base URL");
  if (base) init->base_url = std::string(*base);
  return from_init(*init, options);
}

Result<UrlPattern> UrlPattern::from_init(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed = process_init(init, InitType::pattern, UrlPatternInit{});
  if (!processed) return fail(processed.error());
  // The pointers refer into `processed`, so the wildcard is written in place. Only an unset
  // component becomes "*"; one explicitly set to "" stays empty. After the loop all eight
  // optionals hold a value, which the dereferences below rely on.
  for (auto* component :
       {&processed->protocol, &processed->username, &processed->password, &processed->hostname,
        &processed->port, &processed->pathname, &processed->search, &processed->hash}) {
    if (!*component) *component = "*";
  }
  // Parsed URLs report their scheme's default port as "", so a pattern of "https" with port "443"
  // has to become "" to match them. The protocol is compared as literal text: "http{s}?" has no
  // default port and keeps its "443".
  if (const auto port = default_port(*processed->protocol);
      port && *processed->port == std::to_string(*port)) {
    processed->port = "";
  }

  UrlPattern result;
  const auto defaults = Options::defaults();
  auto protocol = compile("protocol", *processed->protocol, canonicalize_protocol, defaults);
  if (!protocol) return fail(protocol.error());
  result.protocol_ = std::move(*protocol);
  auto username = compile("username", *processed->username, canonicalize_username, defaults);
  if (!username) return fail(username.error());
  result.username_ = std::move(*username);
  auto password = compile("password", *processed->password, canonicalize_password, defaults);
  if (!password) return fail(password.error());
  result.password_ = std::move(*password);
  // Bracketed hosts get the IPv6 canonicalizer, which checks characters without running the URL
  // parser. The lambda is needed because default arguments are lost when a function is passed as a
  // callback; it leaves the protocol unset.
  auto hostname =
      hostname_pattern_is_ipv6(*processed->hostname)
          ? compile("hostname", *processed->hostname, canonicalize_ipv6_hostname, Options::hostname())
          : compile(
                "hostname", *processed->hostname,
                [](std::string_view value) { return canonicalize_hostname(value); }, Options::hostname());
  if (!hostname) return fail(hostname.error());
  result.hostname_ = std::move(*hostname);
  auto port = compile(
      "port", *processed->port, [](std::string_view value) { return canonicalize_port(value); }, defaults);
  if (!port) return fail(port.error());
  result.port_ = std::move(*port);

  // The caller's ignore_case reaches only pathname, search and hash. The five components above are
  // compiled without it.
  Options compile_options = defaults;
  compile_options.ignore_case = options.ignore_case;
  Options pathname_options = Options::pathname();
  pathname_options.ignore_case = options.ignore_case;
  // Reads result.protocol_, so the protocol must already be compiled and moved into the result. If
  // it can match a special scheme, the pathname is treated as a segmented path with the pathname
  // options; otherwise it is canonicalized as an opaque path.
  auto pathname =
      matches_special_scheme(result.protocol_)
          ? compile("pathname", *processed->pathname, canonicalize_pathname, pathname_options)
          : compile("pathname", *processed->pathname, canonicalize_opaque_pathname, compile_options);
  if (!pathname) return fail(pathname.error());
  result.pathname_ = std::move(*pathname);
  auto search = compile("search", *processed->search, canonicalize_search, compile_options);
  if (!search) return fail(search.error());
  result.search_ = std::move(*search);
  auto hash = compile("hash", *processed->hash, canonicalize_hash, compile_options);
  if (!hash) return fail(hash.error());
  result.hash_ = std::move(*hash);
  return result;
}

bool UrlPattern::has_regexp_groups() const {
  return protocol_.has_regexp_groups() || username_.has_regexp_groups() || password_.has_regexp_groups() ||
         hostname_.has_regexp_groups() || port_.has_regexp_groups() || pathname_.has_regexp_groups() ||
         search_.has_regexp_groups() || hash_.has_regexp_groups();
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base) const {
  std::optional<UrlPatternResult> result;
  // Owned copies, since the result may outlive the caller's views. A successful match moves this
  // vector into the result; if the callback never runs, `result` stays nullopt.
  std::vector<UrlPatternInput> inputs{std::string(input)};
  if (base) inputs.emplace_back(std::string(*base));
  with_url_values(input, base, [&](const Values& values) { result = match(values, &inputs); });
  return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  std::optional<UrlPatternResult> result;
  std::vector<UrlPatternInput> inputs{input};
  with_init_values(input, [&](const Values& values) { result = match(values, &inputs); });
  return result;
}

bool UrlPattern::test(std::string_view url, std::optional<std::string_view> base) const {
  bool matched = false;
  // Passing nullptr asks match for a plain yes or no: on success the optional is engaged, but its
  // contents are left blank.
  with_url_values(url, base, [&](const Values& values) { matched = match(values, nullptr).has_value(); });
  return matched;
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  bool matched = false;
  with_init_values(input, [&](const Values& values) { matched = match(values, nullptr).has_value(); });
  return matched;
}

// The views in Values point into locals of this function, so `use` must not keep them after it
// returns. When the base or the input fails to parse, `use` is not called at all.
void UrlPattern::with_url_values(std::string_view input, std::optional<std::string_view> base,
                                 const std::function<void(const Values&)>& use) const {
  std::optional<Url> base_url;
  if (base) {
    auto parsed = Url::parse(*base);
    if (!parsed) return;
    base_url = std::move(*parsed);
  }
  // The parser's components are all a match needs; the href is never built.
  Url parsed;
  if (!UrlParser::run(input, base_url ? &*base_url : nullptr, parsed, std::nullopt)) return;
  const Url* url = &parsed;
  static const std::string empty;
  // These two getters return by value. Naming the strings keeps them alive for the whole call to
  // `use`, where views of temporaries bound earlier would dangle.
  const std::string hostname = url->hostname();
  const std::string port = url->port();
  // Query and fragment are passed without their "?" or "#", and a null one is matched as the empty
  // string.
  use(Values{url->scheme(), url->username(), url->password(), hostname, port, url->pathname(),
             url->query() ? std::string_view(*url->query()) : empty,
             url->fragment() ? std::string_view(*url->fragment()) : empty});
}

void UrlPattern::with_init_values(const UrlPatternInit& input,
                                  const std::function<void(const Values&)>& use) const {
  // Here the defaults are empty strings, whereas from_init starts with unset fields and turns the
  // gaps into "*". A component missing from an input is thus matched as "", not as anything.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  const auto processed = process_init(input, InitType::url, empty);
  if (!processed) return;
  use(Values{*processed->protocol, *processed->username, *processed->password, *processed->hostname,
             *processed->port, *processed->pathname, *processed->search, *processed->hash});
}

// Runs every component; fills in a result only when `inputs` is given (exec), so that
// test() copies nothing out of a long URL.
std::optional<UrlPatternResult> UrlPattern::match(const Values& values,
                                                  std::vector<UrlPatternInput>* inputs) const {
  UrlPatternResult result;
  // Pairs each component with the text to test and the slot that receives its groups.
  const std::pair<const Component*, std::pair<std::string_view, UrlPatternComponentResult*>> steps[] = {
      {&protocol_, {values.protocol, &result.protocol}},
      {&username_, {values.username, &result.username}},
      {&password_, {values.password, &result.password}},
      {&hostname_, {values.hostname, &result.hostname}},
      {&port_, {values.port, &result.port}},
      {&pathname_, {values.pathname, &result.pathname}},
      {&search_, {values.search, &result.search}},
      {&hash_, {values.hash, &result.hash}},
  };
  for (const auto& [component, target] : steps) {
    auto groups = component->match(target.first, inputs != nullptr);
    // The first mismatch ends the run and discards whatever was filled in for earlier components.
    if (!groups) return std::nullopt;
    if (!inputs) continue;
    target.second->input = std::string(target.first);
    const auto& names = component->group_names();
    // Names and captured values are parallel lists, so index i must refer to the same group in
    // both.
    for (size_t i = 0; i < names.size(); ++i) {
      target.second->groups.emplace_back(names[i], std::move((*groups)[i]));
    }
  }
  // Moved only after all components have matched, so a failed match leaves the caller's vector
  // untouched.
  if (inputs) result.inputs = std::move(*inputs);
  return result;
}

}  // namespace corvane::url
