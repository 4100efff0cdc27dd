/*
 * Turns the JSON settings block into a checked UpdaterSettings value. The flags are read first,
 * then the endpoints, then the endpoint rule that depends on one of those flags, and last the key
 * and the optional installer block. The first problem ends the reading with its message, so a
 * caller gets either complete settings or none.
 */
#include "services/updater/settings.h"

namespace corvane::updater {
namespace {

// The member under its camelCase key, else under its kebab-case alias.
const nlohmann::json* member(const nlohmann::json& block, const char* key, const char* alias = nullptr) {
  // The first key wins when both spellings are present. The pointer refers into the block, so it
  // is valid only as long as the block is.
  if (auto found = block.find(key); found != block.end()) return &*found;
  if (alias)
    if (auto found = block.find(alias); found != block.end()) return &*found;
  return nullptr;
}

Status read_flag(const nlohmann::json& block, const char* key, const char* alias, bool& out) {
  const nlohmann::json* value = member(block, key, alias);
  // An absent flag leaves the default in out; a present null is not a boolean and fails.
  if (!value) return {};
  if (!value->is_boolean())
    return fail("invalid type: " + std::string(value->type_name()) + ", expected a boolean for `" + key +
                "`");
  out = value->get<bool>();
  return {};
}

}  // namespace

Status validate_endpoints(const std::vector<url::Url>& endpoints, bool allow_insecure) {
  // An empty list passes here too; CheckBuilder::build is what refuses to work without endpoints.
  if (allow_insecure) return {};
  for (const auto& endpoint : endpoints)
    if (endpoint.scheme() != "https") return fail(std::string(kInsecureEndpoint));
  return {};
}

Result<UpdaterSettings> UpdaterSettings::from_json(const nlohmann::json& block) {
  if (!block.is_object())
    return fail("invalid type: " + std::string(block.type_name()) + ", expected the updater settings object");
  UpdaterSettings settings;
  // The loop needs tuples of one type, which holds as long as each entry is two string literals
  // and a pointer to a bool.
  for (auto [key, alias, out] : {
           std::tuple{"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
                      &settings.dangerous_insecure_transport_protocol},
           std::tuple{"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
                      &settings.dangerous_accept_invalid_certs},
           std::tuple{"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
                      &settings.dangerous_accept_invalid_hostnames},
           std::tuple{"requireSignedVersion", "require-signed-version", &settings.require_signed_version},
           std::tuple{"allowDowngrades", "allow-downgrades", &settings.allow_downgrades},
       }) {
    if (Status read = read_flag(block, key, alias, *out); !read) return fail(read.error());
  }

  if (const nlohmann::json* endpoints = member(block, "endpoints")) {
    if (!endpoints->is_array())
      return fail("invalid type: " + std::string(endpoints->type_name()) +
                  ", expected a list of URLs for `endpoints`");
    for (const auto& entry : *endpoints) {
      if (!entry.is_string())
        return fail("invalid type: " + std::string(entry.type_name()) +
                    ", expected a URL string in `endpoints`");
      auto parsed = url::Url::parse(entry.get<std::string>());
      // One bad URL fails the whole block instead of being skipped.
      if (!parsed) return fail(parsed.error());
      settings.endpoints.push_back(std::move(*parsed));
    }
  }
  // This must come after the flags are read, since the insecure transport flag decides whether
  // plain http is accepted.
  if (Status valid = validate_endpoints(settings.endpoints, settings.dangerous_insecure_transport_protocol);
      !valid)
    return fail(valid.error());

  const nlohmann::json* pubkey = member(block, "pubkey");
  if (!pubkey) return fail("missing field `pubkey`");
  // Only the type is checked here; the key text is not decoded at this point.
  if (!pubkey->is_string())
    return fail("invalid type: " + std::string(pubkey->type_name()) + ", expected a string for `pubkey`");
  settings.pubkey = pubkey->get<std::string>();

  if (const nlohmann::json* windows = member(block, "windows")) {
    if (!windows->is_object())
      return fail("invalid type: " + std::string(windows->type_name()) +
                  ", expected an object for `windows`");
    // The object is copied whole, without looking at its members.
    settings.windows = *windows;
  }
  return settings;
}

}  // namespace corvane::updater
