/*
 * Runs an update pass from feed to installation. create validates the settings and builds the
 * shared state; a builder made from it fixes the endpoints and the install location, and the
 * resulting checker asks the endpoints in turn until one gives a usable manifest. The descriptor
 * it returns carries what the later steps need: URL, signature, key, TLS settings and location.
 * download fetches the package, resuming a kept partial where possible, and verifies it; install
 * verifies the bytes it is given again before replacing the bundle.
 */
#include "services/updater/updater.h"

#include <cerrno>
#include <cstdlib>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "base/paths.h"
#include "services/updater/install_place.h"
#include "services/updater/manifest.h"
#include "services/updater/partial_download.h"
#include "services/updater/verify.h"

#ifndef CORVANE_UPDATER_VERSION
#error "CORVANE_UPDATER_VERSION must name the updater's version"
#endif

namespace corvane::updater {
namespace fs = std::filesystem;

// Held through a shared pointer by the service and by the builders and checkers made from it, so
// these stay usable after the service is gone.
struct UpdaterService::State {
  UpdaterSettings settings;
  UpdaterContext context;
  Version current;
  fs::path temp_dir;
  std::optional<fs::path> home;
  std::shared_ptr<FileOperations> operations;
  // Set only when the context brings no client. http points to this one or to the context's
  // client, which is not owned here and must outlive the state.
  std::unique_ptr<net::HttpClient> own_http;
  net::HttpClient* http = nullptr;
  // Shared by the feed and package requests: a system proxy lookup that hangs is told
  // once per pass, which begins with a check.
  std::shared_ptr<net::SlowProxyNotice> slow_proxy_notice = std::make_shared<net::SlowProxyNotice>();
};

namespace {

constexpr const char* kUserAgent = "corvane-updater/" CORVANE_UPDATER_VERSION;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Control characters, "+" and non-ASCII bytes are escaped: a version with build
// metadata keeps its plus sign when a server decodes the query.
std::string encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : version) {
    // char may be signed; without the cast a byte from 0x80 up could be negative, miss the range
    // test and give a wrong index into kHex.
    auto byte = static_cast<unsigned char>(c);
    // "1.2.0+5" becomes "1.2.0%2B5"; a bare plus in a query is commonly decoded as a space.
    if (byte < 0x20 || byte == 0x7F || byte == '+' || byte >= 0x80) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

net::HttpRequest request_for(const UpdaterService::State& state, std::string url, const net::Headers& headers,
                             const net::TlsSettings& tls, std::string_view accept) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.headers = headers;
  // An Accept header set by the caller wins over the default for this kind of request.
  if (net::find_header(headers, "accept") == nullptr)
    request.headers.emplace_back("Accept", std::string(accept));
  request.headers.emplace_back("User-Agent", kUserAgent);
  request.tls = tls;
  request.stall_timeout = state.context.stall_timeout;
  // The redirect rule goes with each request, so feed and package transfers are held to the same
  // setting.
  request.redirect_check = redirect_rule(state.settings.dangerous_insecure_transport_protocol);
  request.system_proxy = state.context.system_proxy;
  request.slow_proxy_notice = state.slow_proxy_notice;
  return request;
}

// The feed's body, refused once it passes the limit.
Result<net::FetchedResponse> fetch_feed(const UpdaterService::State& state, net::HttpRequest request) {
  std::string body;
  const uint64_t limit = state.context.feed_size_limit;
  auto response = state.http->fetch(std::move(request), [&](std::string_view chunk) -> Status {
    // Tested before appending, so the collected body never passes the limit; a body of exactly the
    // limit is accepted.
    if (body.size() + chunk.size() > limit) return fail(too_large_message("feed", limit));
    body += chunk;
    return {};
  });
  // The chunks went to the callback, so the collected text is put into the response for the caller
  // to parse.
  if (response) response->body = std::move(body);
  return response;
}

std::string status_failure(const net::ResponseHead& head) {
  return "`Download request failed with status: " + std::to_string(head.status) + " " + head.status_text +
         "`";
}

// nullopt means that the length is missing or unreadable; the download then goes on and relies on
// the check of each chunk.
std::optional<uint64_t> content_length(const net::ResponseHead& head) {
  auto length = head.header("content-length");
  if (!length || length->empty()) return std::nullopt;
  char* end = nullptr;
  // strtoull reports overflow only through errno and does not clear an earlier value.
  errno = 0;
  unsigned long long size = std::strtoull(length->c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0') return std::nullopt;
  return size;
}

// What one package request gave: the bytes, a failure, or the news that the kept bytes
// cannot be continued (the caller then starts over without them).
struct Attempt {
  Result<std::string> package;
  // Set only when kept bytes were sent for, so a true value also means that the caller passed a
  // partial.
  bool resume_refused = false;
};

// One package request: the rest of the kept bytes when there are some (the server sends
// the whole file instead when it changed or ignores ranges), else the whole file. Every
// received byte goes to `partial` too, so that a broken transfer leaves them for the next
// pass.
Attempt request_package(const UpdaterService::State& state, const UpdateDescriptor& update,
                        PartialDownload* partial) {
  const uint64_t limit = state.context.package_size_limit;
  std::optional<PartialDownload::Kept> kept;
  if (partial) kept = partial->kept();
  // Keeps the later subtraction limit - package.size() above zero at the start; with more kept
  // bytes than the limit it would wrap to a huge number.
  if (kept && kept->bytes.size() >= limit) kept.reset();
  net::HttpRequest request =
      request_for(state, update.download_url, update.headers, update.tls, "application/octet-stream");
  // Package bytes are signed as they are served: a Content-Encoding is not undone.
  request.decompress = false;
  if (kept) {
    // With 600 bytes kept this asks for "bytes=600-", the 601st byte onwards. If-Range makes the
    // server send the whole file with status 200 when the validator no longer matches.
    request.headers.emplace_back("Range", "bytes=" + std::to_string(kept->bytes.size()) + "-");
    request.headers.emplace_back("If-Range", kept->validator);
  }
  net::Response response = state.http->send(std::move(request));
  auto head = response.head();
  // The kept files are left in place here, so a failed connection does not cost the next pass its
  // resume.
  if (!head) return {fail(head.error())};

  std::string package;
  if (kept && head->status == 206) {
    // The answer must begin exactly where the kept bytes end, or joining the two would corrupt the
    // package. A missing or unreadable header gives nullopt, which is unequal to any size.
    if (content_range_start(head->header("content-range").value_or("")) != kept->bytes.size())
      return {fail(status_failure(*head)), true};
    package = std::move(kept->bytes);
    // The kept bytes are already in package and on disk, so both continue from the same position.
    partial->resume();
  } else if (kept && head->status == 416) {
    // The server has nothing from that offset on, for instance because the kept bytes already
    // reach the end of the file.
    return {fail(status_failure(*head)), true};
  } else {
    // An error status returns before restart, so an error page never replaces the kept bytes.
    if (head->status < 200 || head->status > 299) return {fail(status_failure(*head))};
    // Also reached when the server ignored the range: package is still empty, so the full body
    // starts from zero in memory and on disk.
    if (partial) partial->restart(range_validator(*head));
  }

  const auto length = content_length(*head);
  // For a resumed request the length counts only the rest. With a limit of 1000 and 600 bytes
  // kept, a length of 500 is refused because only 400 more fit.
  if (length && *length > limit - package.size()) {
    if (partial) partial->discard();
    return {fail(too_large_message("package", limit))};
  }
  if (length && !kept) package.reserve(*length);
  for (;;) {
    auto chunk = response.next_chunk();
    // A broken transfer returns without discarding, which leaves the received bytes for the next
    // pass.
    if (!chunk) return {fail(chunk.error())};
    // An empty optional marks the end of the body.
    if (!*chunk) break;
    // Needed besides the length check, since the length may be absent. An oversized package is
    // discarded so that it is not resumed later.
    if ((*chunk)->size() > limit - package.size()) {
      if (partial) partial->discard();
      return {fail(too_large_message("package", limit))};
    }
    package += **chunk;
    if (partial) partial->append(**chunk);
  }
  return {std::move(package)};
}

net::TlsSettings tls_settings(const UpdaterService::State& state) {
  net::TlsSettings tls;
  tls.accept_invalid_certs = state.settings.dangerous_accept_invalid_certs;
  tls.accept_invalid_hostnames = state.settings.dangerous_accept_invalid_hostnames;
  tls.ca_file = state.context.ca_file;
  return tls;
}

std::string key_list(const std::vector<std::string>& keys) {
  std::string text = "[";
  // The keys "a" and "b" give ["a", "b"]; no keys give [].
  for (size_t i = 0; i < keys.size(); ++i) text += (i ? ", \"" : "\"") + keys[i] + "\"";
  return text + "]";
}

std::string json_message(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  // "[json.exception.parse_error.101] parse error at ..." → "parse error at ..."
  if (text.starts_with("[json.exception.")) {
    size_t end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

Result<fs::path> running_executable() {
#ifdef __APPLE__
  uint32_t size = 0;
  // The first call, without a buffer, only reports the size needed, terminating zero included.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return fail(std::string(kNoInstallPath));
  // Cuts the string at its terminating zero, so the padding does not become part of the path.
  buffer.resize(std::strlen(buffer.c_str()));
  std::error_code error;
  fs::path resolved = fs::canonical(buffer, error);
  // When links cannot be resolved, the path as reported is still used.
  return error ? fs::path(buffer) : resolved;
#else
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(std::string(kNoInstallPath));
  return path;
#endif
}

}  // namespace

Result<PackageEntry> package_for(const Manifest& manifest, const PlatformFacts& platform) {
  // Relies on the manifest's rule that package is filled whenever platforms is absent.
  if (!manifest.platforms) return *manifest.package;
  const auto keys = platform.platform_keys();
  // The keys come most specific first, so an entry for this bundle type is preferred to a general
  // one.
  for (const auto& key : keys) {
    if (auto found = manifest.platforms->find(key); found != manifest.platforms->end()) return found->second;
  }
  return fail("None of the fallback platforms `" + key_list(keys) +
              "` were found in the response `platforms` object");
}

std::string render_endpoint(const url::Url& endpoint, std::string_view current_version,
                            const PlatformFacts& platform) {
  std::string text = endpoint.href();
  const std::string version = encode_version(current_version);
  // URL parsing percent-encoded the braces of placeholders in the path; the query keeps
  // them as they were written.
  for (const char* open : {"%7B%7B", "{{"}) {
    const char* close = std::string_view(open) == "{{" ? "}}" : "%7D%7D";
    replace_all(text, std::string(open) + "current_version" + close, version);
    replace_all(text, std::string(open) + "target" + close, platform.target);
    replace_all(text, std::string(open) + "arch" + close, platform.arch);
    replace_all(text, std::string(open) + "bundle_type" + close, platform.bundle_type);
  }
  return text;
}

Result<fs::path> install_location_for(const fs::path& executable) {
  const fs::path directory = executable.parent_path();
  std::error_code error;
  if (directory.empty() || !fs::is_directory(directory, error)) return fail(std::string(kNoInstallPath));
  if (directory.string().find("Contents/MacOS") != std::string::npos) {
    // Two steps up from the executable's directory: "Demo.app/Contents/MacOS" leads to "Demo.app",
    // the bundle that is replaced as a whole. Elsewhere the executable's own directory is the
    // location.
    fs::path bundle = directory.parent_path().parent_path();
    if (bundle.empty() || !fs::is_directory(bundle, error)) return fail(std::string(kNoInstallPath));
    return bundle;
  }
  return directory;
}

Result<UpdaterService> UpdaterService::create(const nlohmann::json& block, UpdaterContext context) {
  auto settings = UpdaterSettings::from_json(block);
  if (!settings) return fail(settings.error());
  // An unreadable current version fails here, so the checker can rely on a parsed one for its
  // comparison.
  auto current = Version::parse(strip_v(context.current_version));
  if (!current) return fail(current.error());
  auto state = std::make_shared<State>();
  state->settings = std::move(*settings);
  state->current = std::move(*current);
  std::error_code error;
  state->temp_dir = context.temp_dir ? *context.temp_dir : fs::temp_directory_path(error);
  state->home = context.home ? context.home : home_directory(PathEnvironment::current());
  state->operations = context.operations ? context.operations : std::make_shared<FileOperations>();
  if (!context.http) state->own_http = std::make_unique<net::HttpClient>();
  state->http = context.http ? context.http : state->own_http.get();
  if (!context.system_proxy) context.system_proxy = net::system_proxy();
  // Moved last, because the lines above still read the context to fill the defaults.
  state->context = std::move(context);
  return UpdaterService(std::move(state));
}

CheckBuilder UpdaterService::check_builder() const {
  return CheckBuilder(state_, state_->settings.endpoints);
}

Status CheckBuilder::set_endpoints(std::vector<url::Url> endpoints) {
  // The new list is validated before it is stored, so a refused one leaves the previous endpoints
  // in force.
  if (Status valid = validate_endpoints(endpoints, state_->settings.dangerous_insecure_transport_protocol);
      !valid)
    return valid;
  endpoints_ = std::move(endpoints);
  return {};
}

Result<Checker> CheckBuilder::build() const {
  if (endpoints_.empty()) return fail(std::string(kNoEndpoints));
  fs::path location;
  // An explicit location is taken as given. Otherwise it is derived from the executable named in
  // the context, or from the running one when none is named.
  if (state_->context.install_location) {
    location = *state_->context.install_location;
  } else {
    auto executable =
        state_->context.executable ? Result<fs::path>(*state_->context.executable) : running_executable();
    if (!executable) return fail(executable.error());
    auto derived = install_location_for(*executable);
    if (!derived) return fail(derived.error());
    location = std::move(*derived);
  }
  return Checker(state_, endpoints_, std::move(location));
}

Result<std::optional<UpdateDescriptor>> Checker::check() const {
  const auto& state = *state_;
  // Begins a new pass: the slow proxy notice may be given once more, for this check and the
  // download after it.
  state.slow_proxy_notice->rearm();
  const std::string current_text = state.current.to_string();
  const net::TlsSettings tls = tls_settings(state);
  const net::Headers headers;  // this shell configures no extra headers
  std::optional<Error> last_error;
  std::optional<Manifest> manifest;
  nlohmann::json raw;
  for (const auto& endpoint : endpoints_) {
    auto url = url::Url::parse(render_endpoint(endpoint, current_text, state.context.platform));
    // A rendered endpoint that is no valid URL ends the check, unlike a failed request, which
    // moves on to the next endpoint.
    if (!url) return fail(url.error());
    auto response = fetch_feed(state, request_for(state, url->href(), headers, tls, "application/json"));
    if (!response) {
      last_error = response.error();
      continue;
    }
    const uint16_t status = response->head.status;
    // No content is a full answer, "no update", so the remaining endpoints are not asked.
    if (status == 204) return std::optional<UpdateDescriptor>();
    // Other statuses outside 2xx record no error: if each endpoint answers 404, the result is
    // kNoValidRelease.
    if (status < 200 || status > 299) continue;
    try {
      raw = nlohmann::json::parse(response->body);
    } catch (const nlohmann::json::exception& error) {
      last_error = Error(json_message(error));
      continue;
    }
    auto parsed = Manifest::parse(raw);
    if (!parsed) {
      last_error = parsed.error();
      continue;
    }
    manifest = std::move(*parsed);
    // The first manifest that parses decides, even if a later endpoint would offer a newer
    // version.
    break;
  }
  // Errors of earlier endpoints are dropped once one succeeds; when none does, the latest recorded
  // error is reported.
  if (!manifest) return fail(last_error ? *last_error : Error(std::string(kNoValidRelease)));

  // With downgrades allowed, any version that differs counts, older ones included; otherwise it
  // must compare as newer.
  const bool is_update = state.settings.allow_downgrades
                             ? !(manifest->version == state.current)
                             : compare_for_update(manifest->version, state.current) > 0;
  if (!is_update) return std::optional<UpdateDescriptor>();

  // Looked up only after the version test, so a feed without a package for this platform is an
  // error only when there is something to install.
  auto package = package_for(*manifest, state.context.platform);
  if (!package) return fail(package.error());

  UpdateDescriptor update;
  update.version = manifest->version.to_string();
  update.current_version = current_text;
  update.pub_date = manifest->pub_date;
  update.notes = manifest->notes;
  update.download_url = package->url.href();
  update.signature = package->signature;
  // raw still belongs to the accepted manifest, since the loop stopped right after parsing it.
  update.raw_json = std::move(raw);
  update.pubkey = state.settings.pubkey;
  update.require_signed_version = state.settings.require_signed_version;
  update.tls = tls;
  update.headers = headers;
  update.install_location = install_location_;
  return std::optional<UpdateDescriptor>(std::move(update));
}

Result<std::string> UpdaterService::download(const UpdateDescriptor& update) const {
  const State& state = *state_;
  // A package that could never be installed is not fetched.
  if (Status place = check_install_place(inspect_install_place(update.install_location, *state.operations),
                                         update.install_location);
      !place)
    return fail(place.error());
  if (Status secure =
          check_package_url(update.download_url, state.settings.dangerous_insecure_transport_protocol);
      !secure)
    return fail(secure.error());
  // Without a cache directory, or when it cannot be used, the download runs in memory only and
  // cannot be resumed later.
  std::optional<PartialDownload> partial =
      state.context.cache_dir
          ? PartialDownload::open(*state.context.cache_dir, update.download_url, update.signature)
          : std::nullopt;
  Attempt attempt = request_package(state, update, partial ? &*partial : nullptr);
  if (attempt.resume_refused) {
    // A refusal implies that a partial exists. Its files are removed first, so the second request
    // finds nothing kept and asks for the whole file; it is made only once.
    partial->discard();
    attempt = request_package(state, update, &*partial);
  }
  if (!attempt.package) return attempt.package;
  // Complete: whatever the check below says, these bytes are not resumed again.
  if (partial) partial->discard();
  std::string& package = *attempt.package;
  // Runs over the complete package, so bytes resumed from disk are checked together with the newly
  // received ones.
  if (Status verified = verify_package(update.pubkey, update.signature, package, update.version,
                                       update.require_signed_version);
      !verified)
    return fail(verified.error());
  return std::move(package);
}

Status UpdaterService::install(const UpdateDescriptor& update, std::string_view package) const {
  // The package comes back as a plain argument after the caller has held it, so it is verified
  // again right before it is installed.
  if (Status verified = verify_package(update.pubkey, update.signature, package, update.version,
                                       update.require_signed_version);
      !verified)
    return verified;
  // The location comes from the descriptor, while the platform, directories and file operations
  // come from the service.
  InstallTarget target{update.install_location, state_->context.platform, state_->temp_dir, state_->home,
                       state_->operations};
  return install_bundle(target, package);
}

}  // namespace corvane::updater
