/*
 * Turns the JSON argument of a fetch into a FetchConfig, or into an error text saying what was
 * wrong. Each decoder checks the JSON type of its value and passes a nested error up unchanged, so
 * decoding stops at the first problem and no half-filled config is returned. Object members are
 * looked up by name, so unknown members are ignored without an error. Required members are decoded
 * first; optional ones leave the struct's defaults in place when absent or null.
 */
#include "services/http_fetch/fetch_config.h"

#include "url/url.h"

namespace corvane::http_fetch {
namespace {

using Json = nlohmann::ordered_json;

// Scalars are shown with their value, such as integer `5`, and dump() puts strings in quotes and
// escapes them. Arrays and objects are named by kind alone, which keeps a large body out of the
// message.
std::string type_name(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "boolean `" + v.dump() + "`";
  if (v.is_number_float()) return "floating point `" + v.dump() + "`";
  if (v.is_number_unsigned()) return "integer `" + v.dump() + "`";
  if (v.is_number_integer()) return "integer `" + v.dump() + "`";
  if (v.is_string()) return "string " + v.dump();
  if (v.is_array()) return "array";
  return "object";
}

Error invalid_type(const Json& v, const std::string& expected) {
  return Error("invalid type: " + type_name(v) + ", expected " + expected);
}

// The members of one object, looked up by name with the decoder's messages.
class Fields {
 public:
  // Keeps a reference, and the lookups return pointers into the same object, so the JSON value
  // must outlive both.
  explicit Fields(const Json& object) : object_(object) {}

  // Null counts as present here. The decoder that receives it then reports "invalid type: null"
  // and not a missing field.
  Result<const Json*> required(const std::string& key) const {
    auto it = object_.find(key);
    if (it == object_.end()) return fail("missing field `" + key + "`");
    return &*it;
  }
  // Absent or null: nullptr.
  const Json* optional(const std::string& key) const {
    auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

 private:
  const Json& object_;
};

Result<std::string> string_of(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<uint64_t> unsigned_of(const Json& v, const std::string& expected) {
  // nlohmann parses a non-negative integer as unsigned, but a value built in code from a signed
  // int stays signed; the next test accepts that form too.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  // A negative integer has the right type but a wrong value, so its message differs from the one
  // for text or for a fraction. A float is refused even when it is whole, as 1.0 is.
  if (v.is_number_integer()) return fail("invalid value: integer `" + v.dump() + "`, expected " + expected);
  return fail(invalid_type(v, expected));
}

Result<bool> bool_of(const Json& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::vector<std::pair<std::string, std::string>>> headers_of(const Json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "an array"));
  // A list of pairs and not a map, so the order of the headers and repeated names are kept.
  std::vector<std::pair<std::string, std::string>> headers;
  for (const Json& pair : v) {
    if (!pair.is_array()) return fail(invalid_type(pair, "a [name, value] pair"));
    if (pair.size() != 2)
      return fail("invalid length " + std::to_string(pair.size()) + ", expected a [name, value] pair");
    auto name = string_of(pair[0]);
    if (!name) return fail(name.error());
    auto value = string_of(pair[1]);
    if (!value) return fail(value.error());
    headers.emplace_back(std::move(*name), std::move(*value));
  }
  return headers;
}

Result<std::string> bytes_of(const Json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "an array"));
  std::string bytes;
  bytes.reserve(v.size());
  for (const Json& b : v) {
    auto n = unsigned_of(b, "a byte from 0 to 255");
    if (!n) return fail(n.error());
    // Compared while still 64 bits wide; after the cast to char, 256 would have turned into 0.
    if (*n > 255)
      return fail("invalid value: integer `" + std::to_string(*n) + "`, expected a byte from 0 to 255");
    bytes.push_back(static_cast<char>(*n));
  }
  return bytes;
}

Result<net::Proxy> proxy_of(const Json& v) {
  // A plain string is the short form of an object with just a url. In neither form is the URL
  // parsed here, so a malformed one passes this step.
  if (v.is_string()) return net::Proxy{v.get<std::string>(), std::nullopt, ""};
  if (!v.is_object()) return fail(invalid_type(v, "a proxy URL or a proxy object"));
  Fields fields(v);
  net::Proxy proxy;
  auto url = fields.required("url");
  if (!url) return fail(url.error());
  auto url_text = string_of(**url);
  if (!url_text) return fail(url_text.error());
  proxy.url = std::move(*url_text);
  if (const Json* auth = fields.optional("basicAuth")) {
    if (!auth->is_object()) return fail(invalid_type(*auth, "an object with username and password"));
    Fields auth_fields(*auth);
    // Collected apart from the proxy and attached once both members have been read; basicAuth with
    // a username but no password is an error.
    net::ProxyAuth credentials;
    // The first entry spells out std::pair because the element type of the list is deduced from
    // it; the second converts to that type.
    for (auto [key, target] :
         {std::pair{"username", &credentials.username}, {"password", &credentials.password}}) {
      auto member = auth_fields.required(key);
      if (!member) return fail(member.error());
      auto text = string_of(**member);
      if (!text) return fail(text.error());
      *target = std::move(*text);
    }
    proxy.basic_auth = std::move(credentials);
  }
  if (const Json* no_proxy = fields.optional("noProxy")) {
    auto text = string_of(*no_proxy);
    if (!text) return fail(text.error());
    proxy.no_proxy = std::move(*text);
  }
  return proxy;
}

Result<net::ProxySettings> proxy_settings_of(const Json& v) {
  if (!v.is_object()) return fail(invalid_type(v, "an object"));
  Fields fields(v);
  net::ProxySettings settings;
  // The three entries are independent and may all be given; which of them applies to a request is
  // not decided here.
  for (auto [key, target] :
       {std::pair{"all", &settings.all}, {"http", &settings.http}, {"https", &settings.https}}) {
    if (const Json* entry = fields.optional(key)) {
      auto proxy = proxy_of(*entry);
      if (!proxy) return fail(proxy.error());
      *target = std::move(*proxy);
    }
  }
  return settings;
}

Result<DangerousSettings> danger_of(const Json& v) {
  if (!v.is_object()) return fail(invalid_type(v, "an object"));
  Fields fields(v);
  DangerousSettings danger;
  // Each flag must be a JSON boolean: 1 or "true" is an error and is not read as a yes.
  for (auto [key, target] : {std::pair{"acceptInvalidCerts", &danger.accept_invalid_certs},
                             {"acceptInvalidHostnames", &danger.accept_invalid_hostnames}}) {
    if (const Json* flag = fields.optional(key)) {
      auto value = bool_of(*flag);
      if (!value) return fail(value.error());
      *target = *value;
    }
  }
  return danger;
}

}  // namespace

Result<FetchConfig> decode_fetch_config(const Json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "an object"));
  Fields fields(value);
  FetchConfig config;

  // The type check runs only if the member was found, so a missing field and a wrong type both
  // arrive in the one error test that follows.
  auto method = fields.required("method").and_then([](const Json* v) { return string_of(*v); });
  if (!method) return fail(method.error());
  config.method = std::move(*method);
  auto url = fields.required("url").and_then([](const Json* v) { return string_of(*v); });
  if (!url) return fail(url.error());
  // The URL is read as an absolute URL here, so a page passing a relative or broken one
  // learns why from the argument error.
  auto parsed = url::Url::parse(*url);
  if (!parsed) return fail(parsed.error());
  // Stores the parser's serialized form, not the text the page passed.
  config.url = parsed->href();
  auto headers = fields.required("headers").and_then([](const Json* v) { return headers_of(*v); });
  if (!headers) return fail(headers.error());
  config.headers = std::move(*headers);

  // An empty array assigns a body of zero bytes, whereas an absent or null member leaves `data` as
  // constructed.
  if (const Json* data = fields.optional("data")) {
    auto bytes = bytes_of(*data);
    if (!bytes) return fail(bytes.error());
    config.data = std::move(*bytes);
  }
  // Zero and large values pass unchanged: the single limit here is that the number is a
  // non-negative integer. The same holds for maxRedirections.
  if (const Json* timeout = fields.optional("connectTimeout")) {
    auto ms = unsigned_of(*timeout, "an unsigned number");
    if (!ms) return fail(ms.error());
    config.connect_timeout_ms = *ms;
  }
  if (const Json* redirects = fields.optional("maxRedirections")) {
    auto n = unsigned_of(*redirects, "an unsigned number");
    if (!n) return fail(n.error());
    config.max_redirections = *n;
  }
  if (const Json* proxy = fields.optional("proxy")) {
    auto settings = proxy_settings_of(*proxy);
    if (!settings) return fail(settings.error());
    config.proxy = std::move(*settings);
  }
  if (const Json* danger = fields.optional("danger")) {
    auto settings = danger_of(*danger);
    if (!settings) return fail(settings.error());
    config.danger = *settings;
  }
  return config;
}

}  // namespace corvane::http_fetch
