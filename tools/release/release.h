#pragma once
// Making a release: an update package per bundle, signed with minisign, and the static
// feed document (latest.json) that lists them for every platform key the program asks
// for. Everything is checked before anything is published: the version, the bundles, the
// signing key against the program's public key, and the finished feed with the updater's
// own reader and signature check.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "services/updater/platform.h"

namespace corvane::release {

inline constexpr const char* kFeedFileName = "latest.json";

struct ReleaseRequest {
  std::string version;
  std::string notes;
  std::filesystem::path secret_key;  // minisign secret key; read by minisign only
  std::string public_key;            // base64 of the public-key file the program carries
  std::string base_url;              // the folder the packages are served from
  std::filesystem::path output_dir;
  std::optional<std::filesystem::path> previous_feed;  // the latest.json now published
  // Platform keys of the previous feed this release leaves out on purpose. Any other key
  // the previous feed has must be in the new one: the copies installed there would
  // otherwise fail every check.
  std::vector<std::string> dropped_platforms;
  std::optional<std::filesystem::path> linux_bundle;  // a Corvane/ folder
  std::optional<std::filesystem::path> macos_bundle;  // a Corvane.app folder (universal)
  // The feed's pub_date; default: now.
  std::optional<std::string> pub_date;
};

// What one bundle becomes: its package file and the platform keys that point to it.
struct PackagePlan {
  std::filesystem::path bundle;
  std::string file_name;
  std::vector<std::string> platform_keys;
};

// The packages for the bundles of the request. A universal macOS bundle serves both the
// x86_64 and the aarch64 keys.
std::vector<PackagePlan> plan_packages(const ReleaseRequest& request);

// The version a built bundle carries: the Linux bundle's marker file holds it, a macOS
// bundle's Info.plist names it (CFBundleShortVersionString).
Result<std::string> bundle_version(const std::filesystem::path& bundle);

// Checks the request (also that it keeps every platform of the previous feed it does not
// drop by name), makes, signs and checks the packages, then writes them and, last and
// atomically, latest.json into the output folder. A refusal leaves the output folder as it
// was. Returns the path of the feed.
Result<std::filesystem::path> make_release(const ReleaseRequest& request);

// Standard base64 with padding: how the program carries key and signature files.
std::string base64_encode(std::string_view bytes);

// The time now as RFC 3339 in UTC, to the second ("2026-12-16T20:30:00Z").
std::string rfc3339_now();

}  // namespace corvane::release
