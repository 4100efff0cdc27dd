/*
 * Turns the text of one URL component into the form a parsed URL would hold. Usernames and
 * passwords are percent-encoded directly and IPv6 hostnames go through a character filter; the
 * others use the URL parser. The protocol is parsed as part of a complete dummy URL, while the
 * rest start from a blank record, run the parser with a state override and read the result back
 * through a getter. Functions that use the parser return an empty value unchanged before running
 * it.
 */
#include "url/url_pattern_canonicalize.h"

#include "url/percent_encode.h"
#include "url/url_parser.h"

namespace corvane::url::pattern {
namespace {

tl::unexpected<Error> invalid(const char* component, std::string_view value, const Error& error) {
  return fail("invalid " + std::string(component) + " \"" + std::string(value) + "\": " + error.message);
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The fixed suffix completes the value into an absolute URL, so the parser itself judges and
  // lowercases the scheme: "HTTPS" comes back as "https".
  auto url = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!url) return invalid("protocol", value, url.error());
  return std::string(url->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

// An empty protocol is treated like an absent one.
Result<std::string> canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // Without a protocol, hostnames are read as those of the special schemes: patterns
  // are mostly written for web URLs, and that is what applies IDNA and lowercasing.
  Url url = UrlParser::record(protocol && !protocol->empty() ? *protocol : "https", false);
  if (auto status = UrlParser::run(value, nullptr, url, ParserState::hostname); !status) {
    return invalid("hostname", value, status.error());
  }
  return url.hostname();
}

// Checks characters only, not the shape of the address, so a fragment such as "[20" passes. The
// first character other than a hex digit, bracket or colon fails the whole value.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname \"" + std::string(value) + "\"");
    }
    // Setting bit 0x20 lowercases an ASCII letter: 'A' (0x41) becomes 'a' (0x61).
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // The scheme lets the parser recognise a default port: "443" with "https" yields "", while
  // without a protocol it stays "443".
  Url url = UrlParser::record(protocol ? *protocol : "", false);
  if (auto status = UrlParser::run(value, nullptr, url, ParserState::port); !status) {
    return invalid("port", value, status.error());
  }
  return url.port();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A path that does not start with "/" is parsed behind a "/-" segment so that it stays
  // relative ("." and ".." at its start keep their text), then that segment is cut off.
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  Url url = UrlParser::record("", false);
  if (auto status = UrlParser::run(modified, nullptr, url, ParserState::path_start); !status) {
    return invalid("pathname", value, status.error());
  }
  std::string result = url.pathname();
  // For example, "../a" is parsed as "/-../a". Its first segment "-.." is not a dot segment, so
  // the path is unchanged and cutting two characters gives "../a" back.
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The record is marked opaque so that the getter returns the path as one string, with no
  // splitting into segments.
  Url url = UrlParser::record("", true);
  if (auto status = UrlParser::run(value, nullptr, url, ParserState::opaque_path); !status) {
    return invalid("pathname", value, status.error());
  }
  return url.pathname();
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = UrlParser::record("", false);
  // The run begins past the "?" that would normally create the query, so an empty one is put in
  // place first for the parser to fill.
  UrlParser::set_query(url, std::string());
  if (auto status = UrlParser::run(value, nullptr, url, ParserState::query); !status) {
    return invalid("search", value, status.error());
  }
  return url.query().value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = UrlParser::record("", false);
  // Prepared like the query above, because the run also starts after the "#".
  UrlParser::set_fragment(url, std::string());
  if (auto status = UrlParser::run(value, nullptr, url, ParserState::fragment); !status) {
    return invalid("hash", value, status.error());
  }
  return url.fragment().value_or(std::string());
}

}  // namespace corvane::url::pattern
