// The release tool with the real minisign: the feed and packages it writes are what the
// updater accepts, and every refusal leaves the output folder as it was.
#include "release/release.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "fixtures.h"
#include "release/package_archive.h"
#include "services/updater/archive.h"
#include "services/updater/manifest.h"
#include "services/updater/verify.h"

namespace corvane::release {
namespace {

namespace fs = std::filesystem;
using updater::testing::read_text;
using updater::testing::ScratchDir;
using updater::testing::SigningKey;
using updater::testing::write_text;

// The version lands in two files, the marker and the text the program echoes, so bundles of two
// versions differ in both.
void make_linux_bundle(const fs::path& dir, const std::string& version) {
  write_text(dir / updater::kLinuxBundleMarker, version + "\n");
  write_text(dir / "corvane-desktop", "#!/bin/sh\necho " + version + "\n");
  // Only the owner's execute bit is added; the other bits stay as the umask made them. The listing
  // test expects this program as -rwxr-xr-x, so the execute bits for group and others have to come
  // from the packaging.
  fs::permissions(dir / "corvane-desktop", fs::perms::owner_exec, fs::perm_options::add);
  write_text(dir / "web-shell" / "index.html", "<p>local</p>");
}

// The plist is the only place where this bundle carries its version. The "bundle of another
// version" case relies on that: a bundle made here with 1.0.3 must be refused for a 1.0.4 release.
void make_macos_bundle(const fs::path& dir, const std::string& version) {
  write_text(
      dir / "Contents" / "Info.plist",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>" +
          version + "</string></dict></plist>");
  write_text(dir / "Contents" / "MacOS" / "corvane-desktop", "program");
}

// Each test gets its own scratch folder with the keys and two bundles at 1.0.4 already built below
// it. A test takes request(), changes what it is about, and passes it to make_release.
class ReleaseTest : public ::testing::Test {
 protected:
  ReleaseTest() : key_(scratch_.path() / "keys") {
    make_linux_bundle(linux_bundle(), "1.0.4");
    make_macos_bundle(macos_bundle(), "1.0.4");
  }

  fs::path linux_bundle() const { return scratch_.path() / "build" / "Corvane"; }
  fs::path macos_bundle() const { return scratch_.path() / "build" / "Corvane.app"; }
  // Not created by the fixture, because the refusal test must be able to tell that a failed
  // release did not even make the folder.
  fs::path output() const { return scratch_.path() / "dist"; }

  // A request that succeeds as it stands. It names no previous feed and no dropped platforms, so
  // those checks come into play only when a test sets them. It is returned by value, so a change
  // made for one case does not reach the next.
  ReleaseRequest request() const {
    ReleaseRequest r;
    r.version = "1.0.4";
    r.notes = "Faster start";
    r.secret_key = key_.secret_key_file();
    r.public_key = key_.pubkey();
    // Without a trailing slash: the URLs in the feed are this text, a slash and the file name.
    r.base_url = "https://downloads.corvane.test/corvane-desktop";
    r.output_dir = output();
    r.linux_bundle = linux_bundle();
    r.macos_bundle = macos_bundle();
    return r;
  }

  // Has to stay declared before key_, whose constructor is given a path inside this folder;
  // members are initialised in the order of declaration.
  ScratchDir scratch_;
  SigningKey key_;
};

TEST_F(ReleaseTest, FeedAndPackagesAreWhatTheUpdaterAccepts) {
  auto feed_path = make_release(request());
  ASSERT_TRUE(feed_path) << feed_path.error().message;
  EXPECT_EQ(*feed_path, output() / "latest.json");
  const auto feed = nlohmann::json::parse(read_text(*feed_path));
  EXPECT_EQ(feed["version"], "1.0.4");
  EXPECT_EQ(feed["notes"], "Faster start");
  // The request sets no date, so only the form of the one in the feed can be checked.
  EXPECT_TRUE(updater::check_rfc3339(feed["pub_date"].get<std::string>()));

  auto manifest = updater::Manifest::parse(feed);
  ASSERT_TRUE(manifest) << manifest.error().message;
  // Six keys share two packages: the Linux archive is listed under two keys and the universal Mac
  // archive under four, two for each architecture.
  const std::map<std::string, std::string> expected_files = {
      {"linux-x86_64-appdir", "corvane-desktop-1.0.4-linux-x86_64.tar.gz"},
      {"linux-x86_64", "corvane-desktop-1.0.4-linux-x86_64.tar.gz"},
      {"darwin-x86_64-app", "corvane-desktop-1.0.4-macos-universal.tar.gz"},
      {"darwin-x86_64", "corvane-desktop-1.0.4-macos-universal.tar.gz"},
      {"darwin-aarch64-app", "corvane-desktop-1.0.4-macos-universal.tar.gz"},
      {"darwin-aarch64", "corvane-desktop-1.0.4-macos-universal.tar.gz"},
  };
  // Together with the lookup of each expected key below, equal sizes mean that the feed has no
  // further platforms.
  ASSERT_EQ(manifest->platforms->size(), expected_files.size());
  for (const auto& [key, file] : expected_files) {
    const auto& entry = manifest->platforms->at(key);
    EXPECT_EQ(entry.url.href(), "https://downloads.corvane.test/corvane-desktop/" + file) << key;
    const std::string package = read_text(output() / file);
    // Signed for this version: the updater that requires the signed version accepts it.
    EXPECT_TRUE(updater::verify_package(key_.pubkey(), entry.signature, package, "1.0.4", true)) << key;
    // Only the wanted version differs from the call above, so this refusal must come from the
    // version in the signature and not from the key or the bytes.
    EXPECT_FALSE(updater::verify_package(key_.pubkey(), entry.signature, package, "1.0.5", true)) << key;
  }

  // The Linux package unpacks, as the updater unpacks it, into the same bundle.
  ScratchDir unpacked;
  // Package entries lie under Corvane/, yet the marker is read straight from the scratch folder:
  // extract_bundle leaves out that top folder.
  ASSERT_TRUE(
      updater::extract_bundle(read_text(output() / expected_files.at("linux-x86_64")), unpacked.path()));
  EXPECT_EQ(read_text(unpacked.path() / updater::kLinuxBundleMarker), "1.0.4\n");
  EXPECT_EQ(read_text(unpacked.path() / "web-shell" / "index.html"), "<p>local</p>");
  struct stat info {};
  ASSERT_EQ(::stat((unpacked.path() / "corvane-desktop").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // Nothing of the work is left beside the published files.
  std::set<std::string> names;
  // The whole set of names is compared, so a leftover temporary file or folder would fail the test
  // too.
  for (const auto& item : fs::directory_iterator(output())) names.insert(item.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"latest.json", "corvane-desktop-1.0.4-linux-x86_64.tar.gz",
                                          "corvane-desktop-1.0.4-macos-universal.tar.gz"}));
}

// The two packages are written one after the other under different names, so neither the name of
// the output nor anything random may get into the bytes.
TEST_F(ReleaseTest, SameBundleGivesTheSamePackage) {
  ASSERT_TRUE(write_package(linux_bundle(), scratch_.path() / "a.tar.gz"));
  ASSERT_TRUE(write_package(linux_bundle(), scratch_.path() / "b.tar.gz"));
  EXPECT_EQ(read_text(scratch_.path() / "a.tar.gz"), read_text(scratch_.path() / "b.tar.gz"));
}

// A published feed at `version` listing `keys`.
void write_feed(const fs::path& path, const std::string& version, const std::vector<std::string>& keys) {
  // Starts as an object so that an empty list of keys gives an empty "platforms" object and not
  // null.
  nlohmann::json platforms = nlohmann::json::object();
  for (const auto& key : keys) platforms[key] = {{"url", "https://x.test/p"}, {"signature", "c2ln"}};
  write_text(path, nlohmann::json{{"version", version}, {"platforms", platforms}}.dump());
}

const std::vector<std::string> kDarwinKeys = {"darwin-x86_64-app", "darwin-x86_64", "darwin-aarch64-app",
                                              "darwin-aarch64"};
// The keys a release with both bundles writes, the same six as in the feed test. A key added to
// the release tool has to be added in both places.
const std::vector<std::string> kAllKeys = {"linux-x86_64-appdir", "linux-x86_64",       "darwin-x86_64-app",
                                           "darwin-x86_64",       "darwin-aarch64-app", "darwin-aarch64"};

// A platform leaves the feed only when the release says so, key by key.
TEST_F(ReleaseTest, PlatformsOfThePreviousFeedAreDroppedOnlyByName) {
  const fs::path previous = scratch_.path() / "published.json";
  write_feed(previous, "1.0.3", kAllKeys);
  ReleaseRequest r = request();
  r.previous_feed = previous;
  // Without this bundle the release has only the two linux keys, so all four darwin keys of the
  // previous feed go missing and each has to be named as dropped.
  r.macos_bundle.reset();
  r.dropped_platforms = kDarwinKeys;
  auto feed_path = make_release(r);
  ASSERT_TRUE(feed_path) << feed_path.error().message;
  const auto feed = nlohmann::json::parse(read_text(*feed_path));
  std::set<std::string> keys;
  for (const auto& [key, entry] : feed["platforms"].items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"linux-x86_64-appdir", "linux-x86_64"}));

  // Keys the previous feed never had are no loss; a feed in the dynamic form lists none.
  for (const auto& published :
       {nlohmann::json{
            {"version", "1.0.3"},
            {"platforms", {{"windows-x86_64", {{"url", "https://x.test/w"}, {"signature", "c2ln"}}}}}},
        nlohmann::json{{"version", "1.0.3"}, {"url", "https://x.test/p"}, {"signature", "c2ln"}}}) {
    // Clears what the round before published, so that each release starts without an output
    // folder.
    fs::remove_all(output());
    write_text(previous, published.dump());
    ReleaseRequest again = request();
    again.previous_feed = previous;
    // The first feed lists windows-x86_64, which this release cannot supply, so it must be named.
    // The second has no platforms member; naming a key it does not have would itself be refused.
    if (published.contains("platforms")) again.dropped_platforms = {"windows-x86_64"};
    auto made = make_release(again);
    EXPECT_TRUE(made) << published << ": " << made.error().message;
  }
}

// What the real tar lists for a package: "<mode> <owner>/<group> <name>" per entry.
std::string tar_listing(const fs::path& package) {
  const fs::path listing = package.string() + ".list";
  // Numeric owners do not depend on the user names of the machine. Of tar's columns awk keeps
  // mode, owner and name; size, date and time are left out, and so is the "-> target" part of a
  // link. A name with a space would be cut at the space.
  const std::string command = "tar --numeric-owner -tvzf '" + package.string() +
                              "' | awk '{print $1, $2, $6}' > '" + listing.string() + "'";
  if (std::system(command.c_str()) != 0) return "tar failed";
  return read_text(listing);
}

// The same bundle made by a build under `mask`, below `root`, with every time stamp `stamp`.
fs::path bundle_made_under(mode_t mask, const fs::path& root, fs::file_time_type stamp) {
  // The umask belongs to the whole process, so it is put back as soon as the files exist. Whatever
  // should feel the mask has to be created between the two calls.
  const mode_t saved = ::umask(mask);
  const fs::path bundle = root / "Corvane";
  make_linux_bundle(bundle, "1.0.4");
  write_text(bundle / "lib" / "helper", "#!/bin/sh\n");
  fs::permissions(bundle / "lib" / "helper", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_symlink("helper", bundle / "lib" / "current");
  ::umask(saved);
  for (const auto& item : fs::recursive_directory_iterator(bundle)) {
    // last_write_time follows links and would stamp the file a link points to, which has its own
    // turn in this loop.
    if (!item.is_symlink()) fs::last_write_time(item.path(), stamp);
  }
  // The iterator does not visit the folder it starts from, but that folder is an entry of the
  // package as well. Stamping comes after all files are made, since adding an entry changes a
  // folder's time.
  fs::last_write_time(bundle, stamp);
  return bundle;
}

TEST_F(ReleaseTest, PackagesHaveFixedModesAndOwnerWhateverTheBuildMachinesMask) {
  // One stamp for both: two readings of the clock may fall in different seconds.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const fs::path group_writable = bundle_made_under(002, scratch_.path() / "umask-002", stamp);
  const fs::path private_build = bundle_made_under(077, scratch_.path() / "umask-077", stamp);
  // Checks the premise: if the mask 002 had not left the group write bit, the two builds could
  // have equal modes and the comparison below would show nothing.
  ASSERT_EQ(fs::status(group_writable / "web-shell" / "index.html").permissions() & fs::perms::group_write,
            fs::perms::group_write);
  ASSERT_TRUE(write_package(group_writable, scratch_.path() / "a.tar.gz"));
  ASSERT_TRUE(write_package(private_build, scratch_.path() / "b.tar.gz"));
  EXPECT_EQ(read_text(scratch_.path() / "a.tar.gz"), read_text(scratch_.path() / "b.tar.gz"));
  // Entries are sorted, with each folder before its contents. Modes are reduced to two kinds:
  // lib/helper is 0764 in one build and 0700 in the other and becomes 0755, while index.html is
  // 0664 or 0600 and becomes 0644.
  EXPECT_EQ(tar_listing(scratch_.path() / "a.tar.gz"),
            "drwxr-xr-x 0/0 Corvane/\n"
            "-rw-r--r-- 0/0 Corvane/.corvane-bundle\n"
            "-rwxr-xr-x 0/0 Corvane/corvane-desktop\n"
            "drwxr-xr-x 0/0 Corvane/lib/\n"
            "lrwxrwxrwx 0/0 Corvane/lib/current\n"
            "-rwxr-xr-x 0/0 Corvane/lib/helper\n"
            "drwxr-xr-x 0/0 Corvane/web-shell/\n"
            "-rw-r--r-- 0/0 Corvane/web-shell/index.html\n");
}

// Each case spoils one good request in one way and runs twice, first without an output folder and
// then with a published feed in it.
TEST_F(ReleaseTest, RefusalsWriteNothing) {
  // A previous feed at 1.0.4, as published.
  const fs::path previous = scratch_.path() / "published.json";
  write_text(
      previous,
      R"({"version":"1.0.4","platforms":{"linux-x86_64":{"url":"https://x.test/p","signature":"c2ln"}}})");
  // One at 1.0.3 for both systems.
  const fs::path both = scratch_.path() / "both.json";
  // 1.0.3 is below the requested 1.0.4, so the version check passes and the cases using this feed
  // are decided by their platforms.
  write_feed(both, "1.0.3", kAllKeys);
  const auto linux_only = [&](ReleaseRequest& r) {
    r.previous_feed = both;
    r.macos_bundle.reset();
  };
  SigningKey other(scratch_.path() / "other-keys");
  struct Case {
    std::string name;
    std::function<void(ReleaseRequest&)> change;
    // Looked for anywhere in the error, because the full text can hold scratch paths and key ids
    // that change from run to run.
    std::string message;
  };
  const Case cases[] = {
      {"not semver", [](ReleaseRequest& r) { r.version = "1.0"; }, "\"1.0\" is not a semantic version"},
      {"leading v", [](ReleaseRequest& r) { r.version = "v1.0.4"; }, "\"v1.0.4\" is not a semantic version"},
      {"not above previous", [&](ReleaseRequest& r) { r.previous_feed = previous; },
       "version 1.0.4 is not above the previous feed's 1.0.4"},
      {"missing bundle", [&](ReleaseRequest& r) { r.linux_bundle = scratch_.path() / "nowhere"; },
       "/nowhere does not exist"},
      {"no bundle", [](ReleaseRequest& r) { r.linux_bundle.reset(), r.macos_bundle.reset(); },
       "no bundle given"},
      {"bundle of another version",
       [&](ReleaseRequest& r) {
         make_macos_bundle(scratch_.path() / "old.app", "1.0.3");
         r.macos_bundle = scratch_.path() / "old.app";
       },
       "/old.app holds version 1.0.3, not 1.0.4"},
      {"key of another program", [&](ReleaseRequest& r) { r.secret_key = other.secret_key_file(); },
       ") does not match the public key built into the program (key id "},
      {"missing key", [&](ReleaseRequest& r) { r.secret_key = scratch_.path() / "none.sec"; },
       "none.sec does not exist"},
      {"plain http", [](ReleaseRequest& r) { r.base_url = "http://downloads.corvane.test/"; },
       "is not an https URL"},
      {"drops the Mac", linux_only,
       "the previous feed has the platforms darwin-aarch64, darwin-aarch64-app, darwin-x86_64, "
       "darwin-x86_64-app and this release has not"},
      {"drops part of the Mac",
       [&](ReleaseRequest& r) {
         linux_only(r);
         // Names two of the four lost keys; the expected message lists just the other two.
         r.dropped_platforms = {"darwin-x86_64-app", "darwin-x86_64"};
       },
       "the previous feed has the platforms darwin-aarch64, darwin-aarch64-app and this release has not"},
      {"drops a platform it keeps",
       [&](ReleaseRequest& r) {
         // The Mac bundle stays in, so nothing is lost here. The fault is naming a key that this
         // release still supplies.
         r.previous_feed = both;
         r.dropped_platforms = {"linux-x86_64"};
       },
       "--drop-platform names linux-x86_64, which the previous feed does not have or this release keeps"},
      {"drops a platform never published",
       [&](ReleaseRequest& r) {
         linux_only(r);
         r.dropped_platforms = kDarwinKeys;
         // All four real losses are named, so the extra key alone causes the refusal. It has a
         // hyphen where the real key has an underscore, as a typing slip would.
         r.dropped_platforms.push_back("darwin-x86-64");
       },
       "--drop-platform names darwin-x86-64, which"},
      {"drops without a previous feed", [](ReleaseRequest& r) { r.dropped_platforms = {"darwin-x86_64"}; },
       "--drop-platform needs the previous feed"},
  };
  // The order matters: the pass without a folder must come first, since the second pass creates
  // it.
  for (const auto& output_exists : {false, true}) {
    if (output_exists) write_text(output() / "latest.json", "published before");
    for (const auto& c : cases) {
      ReleaseRequest r = request();
      c.change(r);
      auto result = make_release(r);
      ASSERT_FALSE(result) << c.name;
      EXPECT_NE(result.error().message.find(c.message), std::string::npos)
          << c.name << ": " << result.error().message;
      if (output_exists) {
        // One entry with its old text shows both that nothing was added and that the published
        // feed was not replaced.
        EXPECT_EQ(std::distance(fs::directory_iterator(output()), fs::directory_iterator()), 1) << c.name;
        EXPECT_EQ(read_text(output() / "latest.json"), "published before") << c.name;
      } else {
        EXPECT_FALSE(fs::exists(output())) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::release
