#include "services/updater/verify.h"

#include <optional>
#include <string>

#include "services/updater/minisign.h"
#include "services/updater/version.h"

namespace corvane::updater {
namespace {

// The text after "version:" in the first TAB-separated field that starts with it.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kPrefix = "version:";
  for (;;) {
    size_t tab = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kPrefix)) return field.substr(kPrefix.size());
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

bool same_version(std::string_view a, std::string_view b) {
  auto first = Version::parse(strip_v(a));
  auto second = Version::parse(strip_v(b));
  if (first && second) return *first == *second;
  return strip_v(a) == strip_v(b);
}

}  // namespace

Status verify_package(std::string_view pubkey, std::string_view signature, std::string_view package,
                      std::string_view announced_version, bool require_signed_version) {
  auto key = minisign::PublicKey::decode(pubkey);
  if (!key) return fail(key.error());
  auto decoded = minisign::Signature::decode(signature);
  if (!decoded) return fail(decoded.error());
  if (Status verified = minisign::verify(*key, *decoded, package); !verified) return verified;
  auto signed_for = signed_version(decoded->trusted_comment);
  if (!signed_for) {
    if (require_signed_version) return fail(std::string(kSignedVersionRequired));
    return {};
  }
  if (!same_version(*signed_for, announced_version))
    return fail("The update was signed for version " + std::string(*signed_for) +
                " but the update endpoint announced version " + std::string(announced_version) +
                ". The endpoint response may have been tampered with to force installing a different release.");
  return {};
}

}  // namespace corvane::updater
