#pragma once
// The updater's settings: the "updater" block of the plugin settings. Keys in camelCase,
// with kebab-case aliases; unknown keys are ignored.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url/url.h"

namespace corvane::updater {

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

struct UpdaterSettings {
  std::vector<url::Url> endpoints;
  std::string pubkey;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
  // Installer settings of another operating system; read and kept, without effect here.
  std::optional<nlohmann::json> windows;

  // Fails with the reason the block cannot be used ("missing field `pubkey`", the
  // endpoint validation's message, a type error naming the key).
  static Result<UpdaterSettings> from_json(const nlohmann::json& block);
};

// Every endpoint must be https unless insecure transport is allowed.
Status validate_endpoints(const std::vector<url::Url>& endpoints, bool allow_insecure);

}  // namespace corvane::updater
