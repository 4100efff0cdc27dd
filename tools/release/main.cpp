// corvane-release: makes a signed release that installed copies of Corvane update to.
//
//   corvane-release --version 1.0.4 --secret-key ~/keys/corvane.key --output dist/
//                   [--linux-bundle build/package/Corvane] [--macos-bundle Corvane.app]
//                   [--notes TEXT] [--previous-feed latest.json] [--base-url URL]
//                   [--public-key corvane.pub] [--drop-platform KEY ...]
//   corvane-release package <bundle folder> <package.tar.gz>
//
// The secret key stays where it is: only minisign reads it (and asks for its password).
// --public-key checks against another key than the one built into this program (a test
// build's); --base-url defaults to the folder of the built-in update feed. A platform key the
// previous feed has and this release would leave out is refused unless --drop-platform names
// it (once per key).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "config/app_config.h"
#include "release/package_archive.h"
#include "release/release.h"
#include "services/updater/settings.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: corvane-release --version V --secret-key FILE --output DIR\n"
               "                       [--linux-bundle DIR] [--macos-bundle DIR] [--notes TEXT]\n"
               "                       [--previous-feed FILE] [--base-url URL] [--public-key FILE]\n"
               "                       [--drop-platform KEY]...\n"
               "       corvane-release package BUNDLE OUTPUT.tar.gz\n");
  return 2;
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "corvane-release: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc == 4 && std::string(argv[1]) == "package") {
    if (Status written = release::write_package(argv[2], argv[3]); !written)
      return refuse(written.error().message);
    return 0;
  }
  std::map<std::string, std::string> options;
  std::vector<std::string> dropped_platforms;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (!name.starts_with("--") || i + 1 >= argc) return usage();
    if (name == "--drop-platform") {
      dropped_platforms.push_back(argv[i + 1]);
      continue;
    }
    if (options.count(name)) return usage();
    options[name] = argv[i + 1];
  }
  for (const auto& [name, value] : options) {
    static const char* const kKnown[] = {"--version",      "--secret-key",    "--output",
                                         "--linux-bundle", "--macos-bundle",  "--notes",
                                         "--base-url",     "--previous-feed", "--public-key"};
    if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) return usage();
  }
  for (const char* required : {"--version", "--secret-key", "--output"})
    if (!options.count(required)) return usage();

  const AppConfig config = build_app_config();
  const nlohmann::json* updater_block = config.plugin("updater");
  if (updater_block == nullptr) return refuse("this build of the program has no updater to release for");
  auto updater = updater::UpdaterSettings::from_json(*updater_block);
  if (!updater) return refuse("this build's updater settings cannot be read: " + updater.error().message);
  if (updater->endpoints.empty() && options.count("--base-url") == 0)
    return refuse("this build's updater has no feed address to put the packages beside; give --base-url");
  release::ReleaseRequest request;
  request.version = options["--version"];
  request.secret_key = options["--secret-key"];
  request.output_dir = options["--output"];
  request.notes = options.count("--notes") ? options["--notes"] : "";
  request.base_url = options.count("--base-url") ? options["--base-url"] : updater->endpoints.front().href();
  if (options.count("--base-url") == 0) request.base_url.erase(request.base_url.rfind('/') + 1);
  if (options.count("--previous-feed")) request.previous_feed = options["--previous-feed"];
  if (options.count("--linux-bundle")) request.linux_bundle = options["--linux-bundle"];
  if (options.count("--macos-bundle")) request.macos_bundle = options["--macos-bundle"];
  request.dropped_platforms = std::move(dropped_platforms);
  if (options.count("--public-key")) {
    auto file = read_file(options["--public-key"]);
    if (!file) return refuse(file.error().message);
    request.public_key = release::base64_encode(*file);
  } else {
    request.public_key = updater->pubkey;
  }

  auto feed = release::make_release(request);
  if (!feed) return refuse(feed.error().message);
  std::printf("released %s: %s\n", request.version.c_str(), feed->c_str());
  return 0;
}
