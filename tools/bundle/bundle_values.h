#pragma once
// The values the bundle file templates are filled with, all taken from the configuration
// the program is built with, so that the bundle describes exactly the program inside it.

#include <string>

#include "bundle/template_fill.h"
#include "config/app_config.h"

namespace corvane::bundle {

// PRODUCT_NAME, VERSION, BUNDLE_VERSION (the numeric part of the version), IDENTIFIER, DESCRIPTION, AUTHOR,
// MINIMUM_MACOS, CAMERA_USAGE, MICROPHONE_USAGE, DMG_WINDOW_WIDTH/HEIGHT, DMG_APP_X/Y, DMG_APPLICATIONS_X/Y,
// ENTITLEMENTS (the property-list entries, one per entitlement, each set to true) and
// RELEASE_DATE (YYYY-MM-DD, given by the caller).
TemplateValues bundle_values(const AppConfig& config, const std::string& release_date);

// The numeric part of a semantic version, "1.2.3" of "1.2.3-beta.1+7": macOS takes only
// numbers and dots as a bundle version.
std::string numeric_version(const std::string& version);

// The day of a build: that of SOURCE_DATE_EPOCH when set (reproducible builds), else today,
// in UTC.
std::string build_date();

}  // namespace corvane::bundle
