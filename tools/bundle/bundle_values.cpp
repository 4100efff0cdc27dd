/*
 * Turns the build's configuration into the named texts that the bundle templates ask for. Plain
 * settings are passed on unescaped, because fill_template escapes them for the target format. The
 * entitlements are the exception: they are built here as an XML fragment and marked as already
 * formatted. The version and date helpers supply the values that need computing.
 */
#include "bundle/bundle_values.h"

#include <cstdlib>
#include <ctime>

namespace corvane::bundle {

TemplateValues bundle_values(const AppConfig& config, const std::string& release_date) {
  const BundleSettings& bundle = config.bundle;
  // The entitlement names come from our own configuration, but they are escaped like any
  // other value before they become XML.
  std::string entitlements;
  // The separator goes only between entries, so names a and b give two key/true pairs with no
  // leading or trailing whitespace, and an empty list gives empty text.
  for (const auto& name : bundle.entitlements) {
    // The only placeholder has its value right here, so the missing-value failure cannot occur and
    // the result is dereferenced unchecked.
    const auto key = fill_template("@KEY@", {{"KEY", {name}}}, TemplateFormat::Xml);
    entitlements += (entitlements.empty() ? "" : "\n\t") + ("<key>" + *key + "</key>\n\t<true/>");
  }
  const auto number = [](int n) { return TemplateValue{std::to_string(n)}; };
  // ENTITLEMENTS carries the verbatim flag; without it the tags of the fragment would be escaped
  // into plain text.
  return {
      {"PRODUCT_NAME", {config.product_name}},
      {"VERSION", {config.version}},
      {"BUNDLE_VERSION", {numeric_version(config.version)}},
      {"IDENTIFIER", {config.identifier}},
      {"DESCRIPTION", {config.description}},
      {"AUTHOR", {config.author}},
      {"MINIMUM_MACOS", {bundle.minimum_macos}},
      {"CAMERA_USAGE", {bundle.camera_usage}},
      {"MICROPHONE_USAGE", {bundle.microphone_usage}},
      {"DMG_WINDOW_WIDTH", number(bundle.disk_image.window_width)},
      {"DMG_WINDOW_HEIGHT", number(bundle.disk_image.window_height)},
      {"DMG_APP_X", number(bundle.disk_image.app_x)},
      {"DMG_APP_Y", number(bundle.disk_image.app_y)},
      {"DMG_APPLICATIONS_X", number(bundle.disk_image.applications_link_x)},
      {"DMG_APPLICATIONS_Y", number(bundle.disk_image.applications_link_y)},
      {"ENTITLEMENTS", {entitlements, true}},
      {"RELEASE_DATE", {release_date}},
  };
}

// Without a '-' or '+' the search returns npos, and substr then keeps the whole version.
std::string numeric_version(const std::string& version) {
  return version.substr(0, version.find_first_of("-+"));
}

std::string build_date() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // The whole variable must be a non-negative number: 86400 gives 1970-01-02, while "12x" or
    // "-5" leaves the current time in place.
    if (end != nullptr && *end == '\0' && seconds >= 0) now = static_cast<std::time_t>(seconds);
  }
  std::tm day{};
  gmtime_r(&now, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

}  // namespace corvane::bundle
