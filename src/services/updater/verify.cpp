/*
 * Checks a package in two stages: the signature over its bytes, then the version named in the
 * signature's trusted comment. The order matters, because the comment is read only after
 * minisign::verify has succeeded. The first failure ends the check and its error is returned.
 */
#include "services/updater/verify.h"

#include <string>

#include "services/updater/minisign.h"
#include "services/updater/trusted_comment.h"
#include "services/updater/version.h"

namespace corvane::updater {
namespace {

// Parsed versions compare in every part, so "v1.2.0" matches "1.2.0" but "1.2.0+1" does not match
// "1.2.0+2". If either side does not parse, as with "1.2", the stripped texts must be identical.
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
    return fail(
        "The update was signed for version " + std::string(*signed_for) +
        " but the update endpoint announced version " + std::string(announced_version) +
        ". The endpoint response may have been tampered with to force installing a different release.");
  return {};
}

}  // namespace corvane::updater
