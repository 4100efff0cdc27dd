/*
 * Turns a release request into signed packages and the feed that points to them. make_release
 * parses the version, key and address, plans one package per bundle and checks the request before
 * it touches the disk. It then packs and signs each bundle in a staging folder, builds the feed
 * from the signatures and runs the updater's own checks on the result. Only after that are the
 * packages renamed into the output folder, with the feed written last. The staging object lives
 * through the whole run and cleans up on each return, and the plans tie the steps together by file
 * name and platform keys.
 */
#include "release/release.h"

#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "base/atomic_file.h"
#include "bundle/plist_reader.h"
#include "release/package_archive.h"
#include "services/updater/manifest.h"
#include "services/updater/minisign.h"
#include "services/updater/trusted_comment.h"
#include "services/updater/verify.h"
#include "services/updater/version.h"
#include "url/url.h"

// POSIX leaves this declaration to the program. It hands minisign the same environment as this
// process.
extern char** environ;

namespace corvane::release {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPackagePrefix = "corvane-desktop-";

// An error while looking, such as a parent folder that cannot be searched, counts as absent.
bool path_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// Takes white space off both ends, so a marker file holding "1.0.4\n" gives "1.0.4". Text of
// nothing but white space gives an empty string, which bundle_version refuses.
std::string trimmed(std::string text) {
  const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && space(text[start])) ++start;
  return text.substr(start);
}

// Key ids as minisign shows them: the eight bytes as one little-endian number in hex.
std::string key_id_text(const updater::minisign::KeyId& id) {
  std::string text;
  char digits[3];
  // Walking from the last byte to the first puts the most significant one in front: bytes 01 02 03
  // 04 05 06 07 08 give 0807060504030201.
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    std::snprintf(digits, sizeof digits, "%02X", *byte);
    text += digits;
  }
  return text;
}

// Runs the real minisign with the release's trusted comment. The terminal stays attached,
// so that minisign can ask for the key's password.
Status sign_with_minisign(const fs::path& secret_key, const fs::path& file, const fs::path& signature,
                          const std::string& trusted_comment) {
  // Each argument is passed as it stands, with no shell between, so spaces in paths need no
  // quoting.
  std::vector<std::string> arguments{"minisign", "-S",           "-s", secret_key.string(),
                                     "-m",       file.string(),  "-x", signature.string(),
                                     "-t",       trusted_comment};
  // These pointers lead into the strings of arguments, which must stay alive and unchanged until
  // the spawn call. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks minisign up in PATH and returns the error number itself instead of setting
  // errno. With no file actions given, the child inherits the terminal.
  if (int error = posix_spawnp(&pid, "minisign", nullptr, nullptr, argv.data(), environ); error != 0)
    return fail(std::string("cannot run minisign (is it installed?): ") + std::strerror(error));
  int status = 0;
  // A signal can interrupt the wait while minisign is still running, so EINTR means wait again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string("minisign: ") + std::strerror(errno));
  }
  // The exit code has a meaning only after a normal exit, so that is tested first. Death by a
  // signal counts as a failed signing too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("minisign could not sign " + file.filename().string() + " with " + secret_key.string());
  return {};
}

// A folder for the packages being made, inside the output folder so that publishing them
// is a rename. It goes away with whatever is left in it, and so does the output folder
// when this run created it and published nothing.
class Staging {
 public:
  static Result<std::unique_ptr<Staging>> create(const fs::path& output_dir) {
    std::error_code error;
    // This has to be asked before create_directories, after which the folder exists either way.
    // The destructor relies on the answer to spare a folder that was there before.
    const bool created = !path_exists(output_dir);
    fs::create_directories(output_dir, error);
    if (error) return fail("cannot create " + output_dir.string() + ": " + error.message());
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
    std::string pattern = (output_dir / ".release-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      if (created) fs::remove(output_dir, error);
      return fail("cannot write to " + output_dir.string() + ": " + std::strerror(errno));
    }
    return std::make_unique<Staging>(output_dir, pattern, created);
  }
  Staging(fs::path output_dir, fs::path path, bool created)
      : output_dir_(std::move(output_dir)), path_(std::move(path)), created_(created) {}
  // A copy would delete the same folders a second time, perhaps while the other object still uses
  // them.
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  // Runs on success as well, when it removes what was not renamed out, such as the .minisig files.
  // In an output folder this run created, a failure before published() is called takes the whole
  // folder away, with any package already moved there.
  ~Staging() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (created_ && !published_) fs::remove_all(output_dir_, ignored);
  }
  const fs::path& path() const { return path_; }
  void published() { published_ = true; }

 private:
  fs::path output_dir_;
  fs::path path_;
  bool created_;
  bool published_ = false;
};

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) text += (text.empty() ? "" : ", ") + key;
  return text;
}

// Every platform key of the previous feed is in the new one or dropped by name, and every
// key dropped by name is one the previous feed has and the new one leaves out.
Status check_kept_platforms(const updater::Manifest& previous, const std::vector<PackagePlan>& plans,
                            const std::vector<std::string>& dropped) {
  // Example: the previous feed has A and B, and this release makes only A. With nothing dropped, B
  // is lost and the release is refused. Dropping B passes, while dropping A is stray because the
  // release keeps it.
  std::set<std::string> released;
  for (const auto& plan : plans) released.insert(plan.platform_keys.begin(), plan.platform_keys.end());
  // A previous feed without platforms leaves this set empty: nothing can be lost, and any dropped
  // name is stray.
  std::set<std::string> had;
  if (previous.platforms)
    for (const auto& [key, entry] : *previous.platforms) had.insert(key);
  std::vector<std::string> lost;
  for (const auto& key : had) {
    if (!released.count(key) && std::find(dropped.begin(), dropped.end(), key) == dropped.end())
      lost.push_back(key);
  }
  if (!lost.empty())
    return fail("the previous feed has the platforms " + joined(lost) +
                " and this release has not: every copy installed there would fail its checks. Give the "
                "bundle for them, or name each with --drop-platform to leave it out on purpose");
  std::vector<std::string> stray;
  for (const auto& key : dropped) {
    if (!had.count(key) || released.count(key)) stray.push_back(key);
  }
  if (!stray.empty())
    return fail("--drop-platform names " + joined(stray) +
                ", which the previous feed does not have or this release keeps");
  return {};
}

// Reads files but writes none, so a refusal here leaves nothing to undo. It needs the finished
// plans, because their platform keys are compared with the previous feed.
Status check_request(const ReleaseRequest& request, const updater::Version& version,
                     const std::vector<PackagePlan>& plans) {
  if (request.previous_feed) {
    auto text = read_file(*request.previous_feed);
    if (!text) return fail("cannot read the previous feed: " + text.error().message);
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value and is
    // tested below.
    nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) return fail(request.previous_feed->string() + " is not JSON");
    auto previous = updater::Manifest::parse(document);
    if (!previous) return fail("the previous feed cannot be read: " + previous.error().message);
    // Zero is refused along with negative results, so the version already in the previous feed
    // cannot be released again.
    if (updater::compare_for_update(version, previous->version) <= 0)
      return fail("version " + request.version + " is not above the previous feed's " +
                  previous->version.to_string() + ", so no installed copy would take it");
    if (Status kept = check_kept_platforms(*previous, plans, request.dropped_platforms); !kept) return kept;
  } else if (!request.dropped_platforms.empty()) {
    return fail("--drop-platform needs the previous feed (--previous-feed) it drops the platform from");
  }
  if (plans.empty()) return fail("no bundle given: name at least one of --linux-bundle and --macos-bundle");
  for (const auto& plan : plans) {
    if (!fs::is_directory(plan.bundle)) return fail("the bundle " + plan.bundle.string() + " does not exist");
    auto carried = bundle_version(plan.bundle);
    if (!carried) return fail(carried.error());
    // The texts are compared exactly, not as parsed versions, so a bundle that says "v1.0.4" does
    // not match "1.0.4".
    if (*carried != request.version)
      return fail("the bundle " + plan.bundle.string() + " holds version " + *carried + ", not " +
                  request.version);
  }
  // Tests only that the file is there. Whether it is the right key shows after signing, when
  // make_release compares the key ids.
  if (!path_exists(request.secret_key))
    return fail("the secret key " + request.secret_key.string() + " does not exist");
  return {};
}

// The check the program itself will make: the feed parses, names every key with a URL
// and a signature, and each signature holds for its package, with the version signed in.
Status check_feed(const nlohmann::json& feed, const ReleaseRequest& request,
                  const std::vector<PackagePlan>& plans, const fs::path& staging) {
  auto manifest = updater::Manifest::parse(feed);
  if (!manifest) return fail("the program would not read the feed: " + manifest.error().message);
  if (!manifest->platforms) return fail("the feed has no platforms");
  // A pub_date given in the request is first checked here. A missing one reads as empty text.
  if (Status date = updater::check_rfc3339(feed.value("pub_date", "")); !date) return date;
  for (const auto& plan : plans) {
    // The package is read back from staging, so the signature is tested against the bytes on disk
    // that will be renamed into place. One read serves all keys of the plan.
    auto package = read_file(staging / plan.file_name);
    if (!package) return fail(package.error());
    for (const auto& key : plan.platform_keys) {
      const auto entry = manifest->platforms->find(key);
      if (entry == manifest->platforms->end()) return fail("the feed lacks the platform " + key);
      if (Status verified = updater::verify_package(request.public_key, entry->second.signature, *package,
                                                    request.version, true);
          !verified)
        return fail("the program would refuse " + plan.file_name + ": " + verified.error().message);
    }
  }
  return {};
}

}  // namespace

std::vector<PackagePlan> plan_packages(const ReleaseRequest& request) {
  std::vector<PackagePlan> plans;
  const std::string stem = kPackagePrefix + request.version;
  if (request.linux_bundle)
    plans.push_back(
        {*request.linux_bundle, stem + "-linux-x86_64.tar.gz", updater::linux_platform().platform_keys()});
  if (request.macos_bundle) {
    // Apple silicon asks for its own keys before the x86_64 ones it also takes.
    std::vector<std::string> keys = updater::macos_platform("x86_64").platform_keys();
    // Keys that both lists hold are added once: x86_64 keys {A} and aarch64 keys {B, A} give {A,
    // B}.
    for (auto& key : updater::macos_platform("aarch64").platform_keys()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
    plans.push_back({*request.macos_bundle, stem + "-macos-universal.tar.gz", std::move(keys)});
  }
  return plans;
}

// The Linux marker is looked for first, so a folder with both files is read as a Linux bundle and
// its Info.plist is ignored.
Result<std::string> bundle_version(const fs::path& bundle) {
  const fs::path marker = bundle / updater::kLinuxBundleMarker;
  const fs::path info = bundle / "Contents" / "Info.plist";
  if (path_exists(marker)) {
    auto text = read_file(marker);
    if (!text) return fail(text.error());
    std::string version = trimmed(*text);
    if (version.empty()) return fail("the bundle " + bundle.string() + " does not say its version");
    return version;
  }
  if (path_exists(info)) {
    auto text = read_file(info);
    if (!text) return fail(text.error());
    auto dict = bundle::read_plist_dict(*text);
    if (!dict) return fail(info.string() + ": " + dict.error().message);
    const auto entry = dict->find("CFBundleShortVersionString");
    // The value must be a plist string. A number under the same key is refused like a missing one.
    if (entry == dict->end() || !std::holds_alternative<std::string>(entry->second))
      return fail(info.string() + " has no CFBundleShortVersionString");
    return std::get<std::string>(entry->second);
  }
  return fail(bundle.string() + " is not a built bundle (it has neither " + updater::kLinuxBundleMarker +
              " nor Contents/Info.plist)");
}

std::string base64_encode(std::string_view bytes) {
  // The macro counts the terminating NUL: 3 bytes need 4 characters, so it gives 5, and the resize
  // below brings that to 4. Empty input gives 1 and ends as an empty string.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string rfc3339_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The text takes 20 characters and a NUL for a four-digit year, so 32 bytes leave room.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Result<fs::path> make_release(const ReleaseRequest& request) {
  auto version = updater::Version::parse(request.version);
  if (!version)
    return fail("\"" + request.version +
                "\" is not a semantic version (MAJOR.MINOR.PATCH, for example 1.0.4)");
  // Decoded before any work, so an unreadable key stops the run early. Its key id is needed again
  // after each signing.
  auto public_key = updater::minisign::PublicKey::decode(request.public_key);
  if (!public_key) return fail("the program's public key cannot be read: " + public_key.error().message);
  std::string base_url = request.base_url;
  // Without the slash, resolving a file name would replace the last part of the path: under /dl,
  // p.tar.gz becomes /p.tar.gz, but under /dl/ it becomes /dl/p.tar.gz.
  if (!base_url.ends_with('/')) base_url += '/';
  auto base = url::Url::parse(base_url);
  if (!base || base->scheme() != "https")
    return fail("the package address " + base_url + " is not an https URL");
  const std::vector<PackagePlan> plans = plan_packages(request);
  if (Status checked = check_request(request, *version, plans); !checked) return fail(checked.error());

  // Created only after the checks above, so a refused request leaves the output folder untouched.
  // From here on, each return cleans up through the destructor.
  auto staging = Staging::create(request.output_dir);
  if (!staging) return fail(staging.error());
  const fs::path& work = (*staging)->path();
  const std::string pub_date = request.pub_date.value_or(rfc3339_now());
  // Made once, outside the loop, so that all packages of a release are signed with the same
  // comment.
  const std::string trusted_comment = updater::release_trusted_comment(std::time(nullptr), request.version);

  // The ordered type keeps keys in the order they are added, where plain json would sort them by
  // name.
  nlohmann::ordered_json platforms = nlohmann::ordered_json::object();
  for (const auto& plan : plans) {
    const fs::path package = work / plan.file_name;
    const fs::path signature_file = work / (plan.file_name + ".minisig");
    if (Status written = write_package(plan.bundle, package); !written) return fail(written.error());
    if (Status signed_ = sign_with_minisign(request.secret_key, package, signature_file, trusted_comment);
        !signed_)
      return fail(signed_.error());
    auto signature_text = read_file(signature_file);
    if (!signature_text) return fail(signature_text.error());
    // The feed carries the whole signature file as base64, and the same text is decoded at once to
    // prove that the updater's reader accepts it.
    const std::string signature = base64_encode(*signature_text);
    auto decoded = updater::minisign::Signature::decode(signature);
    if (!decoded)
      return fail("minisign wrote a signature the program cannot read: " + decoded.error().message);
    // The signature check in check_feed comes later; comparing the ids here lets the message name
    // both keys.
    if (decoded->key_id != public_key->key_id)
      return fail("the secret key " + request.secret_key.string() + " (key id " +
                  key_id_text(decoded->key_id) +
                  ") does not match the public key built into the program (key id " +
                  key_id_text(public_key->key_id) + ")");
    const std::string address = url::Url::parse(plan.file_name, &*base)->href();
    // All keys of a plan share one signature and address, so the universal macOS package is listed
    // under each of its keys.
    for (const auto& key : plan.platform_keys) platforms[key] = {{"signature", signature}, {"url", address}};
  }
  const nlohmann::ordered_json feed = {{"version", request.version},
                                       {"notes", request.notes},
                                       {"pub_date", pub_date},
                                       {"platforms", platforms}};
  // The feed is written out as text and parsed again, so the check sees what a reader of the JSON
  // would get and not the object in memory.
  if (Status checked = check_feed(nlohmann::json::parse(feed.dump()), request, plans, work); !checked)
    return fail(checked.error());

  // Staging lies inside the output folder, so this is normally a rename within one file system and
  // copies no data. A package of the same name already there is replaced.
  for (const auto& plan : plans) {
    std::error_code error;
    fs::rename(work / plan.file_name, request.output_dir / plan.file_name, error);
    if (error) return fail("cannot publish " + plan.file_name + ": " + error.message());
  }
  (*staging)->published();
  // Written after the renames, so the new feed does not appear before the packages it names are in
  // place.
  const fs::path feed_path = request.output_dir / kFeedFileName;
  if (Status written = write_file_atomically(feed_path, feed.dump(2) + "\n", 0644); !written)
    return fail(written.error());
  return feed_path;
}

}  // namespace corvane::release
