#pragma once
// URLs as web pages see them: the WHATWG basic URL parser, its serializer and the
// component getters of the URL interface. A Url is always a successfully parsed URL;
// failures come back as Errors whose message names what was wrong ("relative URL
// without a base", "invalid domain character", ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::url {

class UrlParser;

class Url {
 public:
  // Parses `input` as an absolute URL, or relative to `base` when one is given.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  // Parses `base` first; a base that does not parse fails the whole call.
  static Result<Url> parse(std::string_view input, std::string_view base);

  const std::string& href() const { return href_; }
  std::string protocol() const { return scheme_ + ":"; }
  std::string_view scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;      // hostname plus ":port" when a port is set
  std::string hostname() const;  // "" when the host is null
  // Null and empty hosts differ: "file:///x" has an empty host, "mailto:x" a null one.
  bool has_host() const { return host_.has_value(); }
  std::string port() const;  // "" when the port is null (absent or the scheme's default)
  std::optional<uint16_t> port_number() const { return port_; }
  const std::string& pathname() const { return path_; }
  bool has_opaque_path() const { return opaque_path_; }
  std::string search() const;  // "?a=b", or "" when the query is null or empty
  const std::optional<std::string>& query() const { return query_; }
  std::string hash() const;  // "#x", or "" when the fragment is null or empty
  const std::optional<std::string>& fragment() const { return fragment_; }
  std::string origin() const;  // ASCII serialization; "null" for an opaque origin
  bool is_special() const;
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  // Setters with the semantics of the URL interface's attribute setters.
  void set_query(std::optional<std::string_view> query);  // raw query, encoded as needed
  void set_search(std::string_view search);               // a leading "?" is dropped
  void set_hash(std::string_view hash);                   // a leading "#" is dropped
  void set_username(std::string_view username);
  void set_password(std::string_view password);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;

  void serialize();

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialized host
  std::optional<uint16_t> port_;
  // The path in serialized form: an opaque path as it stands, otherwise "/" + segment for
  // every segment (so an empty list is "").
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The default port of a special scheme, if it has one ("file" has none).
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace corvane::url
