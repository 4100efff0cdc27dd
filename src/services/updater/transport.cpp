/*
 * Holds the scheme checks for redirects and package URLs and the wording of size limit errors.
 */
#include "services/updater/transport.h"

#include "url/url.h"

namespace corvane::updater {

std::string size_text(uint64_t bytes) {
  static constexpr std::pair<uint64_t, const char*> kUnits[] = {
      {uint64_t{1} << 30, "GiB"}, {uint64_t{1} << 20, "MiB"}, {uint64_t{1} << 10, "KiB"}};
  // The largest unit that divides evenly is used, so no rounding occurs: 3145728 gives "3 MiB",
  // while 1536 gives "1536 bytes".
  for (const auto& [unit, name] : kUnits)
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + name;
  return std::to_string(bytes) + " bytes";
}

std::string too_large_message(std::string_view what, uint64_t limit) {
  return "The update " + std::string(what) + " is larger than the limit of " + size_text(limit);
}

std::function<Status(const std::string&)> redirect_rule(bool allow_insecure) {
  // The flag is captured by value, so the rule can outlive this call. A target that does not parse
  // is refused like an insecure one.
  return [allow_insecure](const std::string& target) -> Status {
    if (allow_insecure) return {};
    auto url = url::Url::parse(target);
    if (url && url->scheme() == "https") return {};
    return fail(std::string(kInsecureRedirect));
  };
}

Status check_package_url(std::string_view text, bool allow_insecure) {
  if (allow_insecure) return {};
  auto url = url::Url::parse(text);
  if (!url || url->scheme() != "https") return fail(std::string(kInsecurePackageUrl));
  return {};
}

}  // namespace corvane::updater
