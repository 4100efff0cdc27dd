#pragma once
// The updater service: asks the update feed whether a newer version exists, downloads and
// verifies its package, and installs it over the running application's bundle.
//
// Call order: `check_builder()` → optionally `set_endpoints(...)` → `build()` → `check()`
// → `download(descriptor)` → `install(descriptor, bytes)`. Every call blocks its caller;
// network work runs on the service's own HTTP client, so that nothing else in the process
// (hung page fetches above all) can take its connections.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/http.h"
#include "net/system_proxy.h"
#include "services/updater/install.h"
#include "services/updater/manifest.h"
#include "services/updater/platform.h"
#include "services/updater/settings.h"
#include "services/updater/transport.h"
#include "url/url.h"

namespace corvane::updater {

inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kNoInstallPath = "Failed to determine updater package extract path.";

// What a successful check found, with everything the download and install need.
struct UpdateDescriptor {
  std::string version;  // normalised: no leading "v"
  std::string current_version;
  std::optional<std::string> pub_date;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
  nlohmann::json raw_json;
  std::string pubkey;
  bool require_signed_version = false;
  net::TlsSettings tls;
  net::Headers headers;
  std::filesystem::path install_location;
};

// The surroundings of the service. Defaults are the running program's; tests replace them.
struct UpdaterContext {
  std::string current_version;
  PlatformFacts platform = this_platform();
  // The running executable, from which the install location is derived.
  std::optional<std::filesystem::path> executable;
  // Replaces the derived install location.
  std::optional<std::filesystem::path> install_location;
  std::optional<std::filesystem::path> temp_dir;  // default: the system's temporary directory
  std::optional<std::filesystem::path> home;      // default: the user's home directory
  std::shared_ptr<FileOperations> operations;     // default: the operating system's
  net::HttpClient* http = nullptr;                // default: a client of the service's own
  // Asked which proxy each feed and package request goes through. Default: the system's.
  std::shared_ptr<net::SystemProxy> system_proxy;
  // Where a package download that broke off is kept for the next pass; without it a
  // download always starts from the beginning.
  std::optional<std::filesystem::path> cache_dir;
  // Extra trusted certificates for the feed and package requests; only tests set it.
  std::optional<std::string> ca_file;
  // A feed or package transfer that receives nothing for this long fails.
  std::chrono::seconds stall_timeout{120};
  uint64_t feed_size_limit = kFeedSizeLimit;
  uint64_t package_size_limit = kPackageSizeLimit;
};

class Checker;
class CheckBuilder;

class UpdaterService {
 public:
  // Reads the "updater" plugin settings block; fails with the block's problem.
  static Result<UpdaterService> create(const nlohmann::json& settings, UpdaterContext context);

  CheckBuilder check_builder() const;
  // The package bytes, verified against the descriptor's signature. A transfer that
  // breaks off is resumed by the next call for the same package.
  Result<std::string> download(const UpdateDescriptor& update) const;
  // Verifies the bytes again, then replaces the installed bundle.
  Status install(const UpdateDescriptor& update, std::string_view package) const;

  struct State;

 private:
  explicit UpdaterService(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

class CheckBuilder {
 public:
  // Replaces the endpoint list; validated like the configured one.
  Status set_endpoints(std::vector<url::Url> endpoints);
  Result<Checker> build() const;

 private:
  friend class UpdaterService;
  CheckBuilder(std::shared_ptr<const UpdaterService::State> state, std::vector<url::Url> endpoints)
      : state_(std::move(state)), endpoints_(std::move(endpoints)) {}
  std::shared_ptr<const UpdaterService::State> state_;
  std::vector<url::Url> endpoints_;
};

class Checker {
 public:
  // No update (nullopt), an update, or the failure of the whole check.
  Result<std::optional<UpdateDescriptor>> check() const;

 private:
  friend class CheckBuilder;
  Checker(std::shared_ptr<const UpdaterService::State> state, std::vector<url::Url> endpoints,
          std::filesystem::path install_location)
      : state_(std::move(state)),
        endpoints_(std::move(endpoints)),
        install_location_(std::move(install_location)) {}
  std::shared_ptr<const UpdaterService::State> state_;
  std::vector<url::Url> endpoints_;
  std::filesystem::path install_location_;
};

// The package of a manifest for a platform: the dynamic form's one package, or the entry of
// the first of the platform's keys the static form lists.
Result<PackageEntry> package_for(const Manifest& manifest, const PlatformFacts& platform);

// The endpoint with its placeholders filled in, as text.
std::string render_endpoint(const url::Url& endpoint, std::string_view current_version,
                            const PlatformFacts& platform);

// The install location for an executable: the .app two levels above "Contents/MacOS",
// otherwise the executable's own directory.
Result<std::filesystem::path> install_location_for(const std::filesystem::path& executable);

}  // namespace corvane::updater
