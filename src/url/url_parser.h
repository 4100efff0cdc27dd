#pragma once
// The basic URL parser's state machine, with the state overrides the URL setters and the
// URL Pattern canonicalizers run it with. Most code only needs Url::parse.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace corvane::url {

enum class ParserState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

class UrlParser {
 public:
  // Runs the parser over `input`. Without an override `url` starts empty and receives the
  // parsed URL; with one, only the part the override names is replaced (a setter).
  static Status run(std::string_view input, const Url* base, Url& url,
                    std::optional<ParserState> state_override);

  // A URL record with nothing set but what is given; the canonicalizers start from one.
  static Url record(std::string_view scheme, bool opaque_path);
  static void set_query(Url& url, std::optional<std::string> query);
  static void set_fragment(Url& url, std::optional<std::string> fragment);
};

}  // namespace corvane::url
