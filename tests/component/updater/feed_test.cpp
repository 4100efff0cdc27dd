// The updater against a local HTTPS feed: checks, downloads and signatures.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "fixtures.h"
#include "net/http.h"
#include "services/updater/install_place.h"
#include "services/updater/minisign.h"
#include "services/updater/updater.h"
#include "services/updater/verify.h"
#include "test_server.h"

namespace corvane::updater {
namespace {

using corvane::testing::TestCertificate;
using corvane::testing::TestServer;
using namespace testing;
using nlohmann::json;

// Tests start a local server, pass its address to service() and compare the text outcome() makes
// of one check. The service believes it is running version 1.0.3 on Linux unless a test says
// otherwise.
class FeedTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  // Uses scratch, so it has to be declared after it.
  SigningKey key{scratch.path() / "keys"};
  net::HttpClient http;

  UpdaterContext context(const std::string& current = "1.0.3") {
    UpdaterContext c;
    c.current_version = current;
    c.platform = linux_platform();
    c.install_location = scratch.path() / "Corvane";
    // A plain pointer to the fixture's client. The services are locals of the tests and so end
    // before the fixture does.
    c.http = &http;
    // Gives the test servers' certificate as the CA file, so that the client can verify its TLS
    // connections to them.
    c.ca_file = TestCertificate::shared().cert;
    return c;
  }

  UpdaterService service(json block, const std::string& current = "1.0.3") {
    // Filled in only when the test gave none. A test that needs the key to be missing has to call
    // UpdaterService::create itself.
    if (!block.contains("pubkey")) block["pubkey"] = key.pubkey();
    auto made = UpdaterService::create(block, context(current));
    EXPECT_TRUE(made) << made.error().message;
    return std::move(*made);
  }

  // "none", "update <version> <url>" or the failure's message.
  static std::string outcome(const UpdaterService& updater) {
    auto checker = updater.check_builder().build();
    if (!checker) return checker.error().message;
    auto found = checker->check();
    if (!found) return found.error().message;
    if (!*found) return "none";
    return "update " + (*found)->version + " " + (*found)->download_url;
  }
};

// Each case is served under its own index, /feed/0, /feed/1 and so on, so one server can give a
// different answer to each check.
TEST_F(FeedTest, ManifestsAndVersionsDecideWhetherThereIsAnUpdate) {
  struct Case {
    std::string running;
    // Lets an older version count as an update: 1.0.2 is offered to a running 1.0.3. The same
    // version is still "none".
    bool allow_downgrades;
    // 204 means there is no update and is no failure; 404 ends in the message about a missing
    // release JSON.
    int status;
    std::string body;
    std::string expect;  // an exact outcome, or the start of a failure ending in "..."
  };
  const std::string pkg = R"("url": "https://cdn.test/p.tar.gz", "signature": "sig")";
  const std::string static_entry = R"({"url": "https://cdn.test/)";
  // Pre-release numbers compare as numbers, so beta.10 is above beta.2 and beta.9 is below
  // beta.10. Build metadata counts too, 1.0.3+2 being above 1.0.3+1, although semantic versioning
  // gives it no precedence. A feed that lacks this platform fails only when its version is newer;
  // at 1.0.3 it is simply "none". When the platforms object is there, the top-level url is not
  // used, and the appdir entry wins over the plain linux-x86_64 one.
  const std::vector<Case> cases = {
      {"1.0.3", false, 200, R"({"version": "v1.0.4", )" + pkg + "}",
       "update 1.0.4 https://cdn.test/p.tar.gz"},
      {"1.0.3", false, 200, R"({"name": "1.0.4", )" + pkg + "}", "update 1.0.4 https://cdn.test/p.tar.gz"},
      {"1.0.3", false, 200, R"({"version": "1.0.3", )" + pkg + "}", "none"},
      {"1.0.3", true, 200, R"({"version": "1.0.3", )" + pkg + "}", "none"},
      {"1.0.3", false, 200, R"({"version": "1.0.2", )" + pkg + "}", "none"},
      {"1.0.3", true, 200, R"({"version": "1.0.2", )" + pkg + "}", "update 1.0.2 https://cdn.test/p.tar.gz"},
      {"1.0.4", false, 200, R"({"version": "1.0.4-beta.1", )" + pkg + "}", "none"},
      {"1.0.4-beta.1", false, 200, R"({"version": "1.0.4-beta.2", )" + pkg + "}",
       "update 1.0.4-beta.2 https://cdn.test/p.tar.gz"},
      {"1.0.4-beta.2", false, 200, R"({"version": "1.0.4-beta.10", )" + pkg + "}",
       "update 1.0.4-beta.10 https://cdn.test/p.tar.gz"},
      {"1.0.4-beta.10", false, 200, R"({"version": "1.0.4-beta.9", )" + pkg + "}", "none"},
      {"1.0.3+1", false, 200, R"({"version": "1.0.3+2", )" + pkg + "}",
       "update 1.0.3+2 https://cdn.test/p.tar.gz"},
      {"1.0.3+2", false, 200, R"({"version": "1.0.3+1", )" + pkg + "}", "none"},
      {"1.0.3", false, 200,
       R"({"version": "1.0.3", "platforms": {"linux-aarch64": )" + static_entry +
           R"(a", "signature": "s"}}})",
       "none"},
      {"1.0.3", false, 200,
       R"({"version": "1.0.4", "platforms": {"linux-aarch64": )" + static_entry +
           R"(a", "signature": "s"}}})",
       "None of the fallback platforms `[\"linux-x86_64-appdir\", \"linux-x86_64\"]` were found in the "
       "response "
       "`platforms` object"},
      {"1.0.3", false, 200,
       R"({"version": "1.0.4", "url": "ignored", "platforms": {"linux-x86_64": )" + static_entry +
           R"(plain", "signature": "s"}, "linux-x86_64-appdir": )" + static_entry +
           R"(appdir", "signature": "s"}}})",
       "update 1.0.4 https://cdn.test/appdir"},
      {"1.0.3", false, 200, R"({"version": "1.0.4", "pub_date": "yesterday", )" + pkg + "}",
       "invalid value for `pub_date`: ..."},
      {"1.0.3", false, 200, R"({"version": "1.0.4", "pub_date": "2024-05-01T12:30:00.5+02:00", )" + pkg + "}",
       "update 1.0.4 https://cdn.test/p.tar.gz"},
      {"1.0.3", false, 200, R"({"version": "1.0.4", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {"1.0.3", false, 200, R"({"version": "1.0.4", "url": "https://cdn.test/p"})",
       "the `signature` field was not set on the updater response"},
      {"1.0.3", false, 200, R"({"version": "one", )" + pkg + "}", "invalid version `one`..."},
      {"1.0.3", false, 200, "not json", "parse error..."},
      {"1.0.3", false, 404, "", "Could not fetch a valid release JSON from the remote"},
      {"1.0.3", false, 204, "", "none"},
  };
  // Declared after the cases its handler refers to, so it is destroyed before them.
  TestServer server;
  server.on().Get(R"(/feed/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const Case& c = cases[std::stoul(req.matches[1])];
    res.status = c.status;
    // A 204 answer has no body, so content is set only for the other statuses.
    if (c.status != 204) res.set_content(c.body, "application/json");
  });
  server.start();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A new service for each case, because the running version and the downgrade setting are fixed
    // when it is created.
    auto updater = service(
        {{"endpoints", {server.url("/feed/" + std::to_string(i))}}, {"allowDowngrades", c.allow_downgrades}},
        c.running);
    const std::string got = outcome(updater);
    // Three closing dots mean that only the start is compared, for messages whose end comes from a
    // parser or the system. "parse error..." accepts whatever begins with "parse error".
    if (c.expect.ends_with("..."))
      EXPECT_TRUE(got.starts_with(c.expect.substr(0, c.expect.size() - 3))) << "case " << i << ": " << got;
    else
      EXPECT_EQ(got, c.expect) << "case " << i;
  }
}

// The first endpoint that gives a usable answer ends the check, and 204 is such an answer; a 404,
// a broken body or a failed connection moves on to the next one.
TEST_F(FeedTest, EndpointsAreTriedInOrderAndThe204AnswerEndsTheCheck) {
  const std::string update = R"({"version": "1.0.4", "url": "https://cdn.test/p", "signature": "s"})";
  TestServer server;
  // Counts requests to /update over all cases. Atomic because the handlers run on the server's
  // threads.
  std::atomic<int> hits_after_204{0};
  server.on().Get("/nothing", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.on().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.on().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    // Answers with status 200 but cut-off JSON, so the failure lies in the parsing and not in the
    // request.
    res.set_content("{", "application/json");
  });
  server.on().Get("/update", [&](const httplib::Request&, httplib::Response& res) {
    ++hits_after_204;
    res.set_content(update, "application/json");
  });
  server.start();
  // Nothing is expected to listen on port 1, so the connection fails at once, and the fixed
  // address lets the cases spell out the message.
  const std::string unreachable = "https://127.0.0.1:1/feed";
  // When no endpoint answers, the last recorded error is reported: unreachable then broken gives
  // the parse error, the reverse order gives the request error. A 404 does not replace an earlier
  // error, so unreachable then missing still reports the request. The general message is left for
  // when there was only the 404.
  struct Case {
    std::vector<std::string> endpoints;
    std::string expect;
  } cases[] = {
      {{server.url("/nothing"), server.url("/update")}, "none"},
      {{server.url("/missing"), server.url("/update")}, "update 1.0.4 https://cdn.test/p"},
      {{server.url("/missing")}, "Could not fetch a valid release JSON from the remote"},
      {{unreachable, server.url("/broken")}, "parse error..."},
      {{server.url("/broken"), unreachable}, "error sending request for url (https://127.0.0.1:1/feed): ..."},
      {{unreachable, server.url("/missing")},
       "error sending request for url (https://127.0.0.1:1/feed): ..."},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(service({{"endpoints", c.endpoints}}));
    if (c.expect.ends_with("..."))
      EXPECT_TRUE(got.starts_with(c.expect.substr(0, c.expect.size() - 3))) << got;
    else
      EXPECT_EQ(got, c.expect);
  }
  EXPECT_EQ(hits_after_204, 1);  // only the case after the 404
}

TEST_F(FeedTest, PlaceholdersAreFilledInPathAndQuery) {
  TestServer server;
  std::string seen;
  std::string accept, agent;
  server.on().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    // The target is the request line's raw text with its query. A decoded path would hide whether
    // the plus sign was escaped.
    seen = req.target;
    accept = req.get_header_value("Accept");
    agent = req.get_header_value("User-Agent");
    // Ends each check as "none", since this test is only about what was asked.
    res.status = 204;
  });
  server.start();
  const std::string endpoint =
      server.url("/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}&v={{current_version}}");
  EXPECT_EQ(outcome(service({{"endpoints", {endpoint}}}, "1.0.3")), "none");
  EXPECT_EQ(seen, "/linux/x86_64/1.0.3?kind=appdir&v=1.0.3");
  EXPECT_EQ(accept, "application/json");
  EXPECT_TRUE(agent.starts_with("corvane-updater/")) << agent;
  // The plus sign of build metadata must be sent as %2B, because many servers read a bare plus in
  // a query as a space. 1.0.3+7 therefore becomes 1.0.3%2B7, in the path as well as in the query.
  EXPECT_EQ(outcome(service({{"endpoints", {endpoint}}}, "1.0.3+7")), "none");
  EXPECT_EQ(seen, "/linux/x86_64/1.0.3%2B7?kind=appdir&v=1.0.3%2B7");
}

// Plain http is refused at both ways in, the configuration and the builder's override, and the
// request counter shows that the refusal comes before any contact.
TEST_F(FeedTest, InsecureEndpointsAreRefusedWithoutARequest) {
  TestServer plain(false);
  std::atomic<int> requests{0};
  plain.on().Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.status = 204;
  });
  plain.start();
  const std::string http_feed = "http://127.0.0.1:" + std::to_string(plain.port()) + "/feed";

  // Calls create directly because the failure is the expected result; service() would report it as
  // a test failure.
  auto configured = UpdaterService::create({{"endpoints", {http_feed}}, {"pubkey", key.pubkey()}}, context());
  ASSERT_FALSE(configured);
  EXPECT_EQ(configured.error().message, kInsecureEndpoint);

  // This configuration is accepted, so the refusal that follows comes from set_endpoints alone. No
  // check is run, so this address is not contacted.
  auto updater = service({{"endpoints", {"https://localhost/feed"}}});
  auto builder = updater.check_builder();
  auto overridden = builder.set_endpoints({*url::Url::parse(http_feed)});
  ASSERT_FALSE(overridden);
  EXPECT_EQ(overridden.error().message, kInsecureEndpoint);
  // Has to stand before the allowed service below, whose check raises the counter.
  EXPECT_EQ(requests, 0);

  // The same address works once the option is set, which shows that the zero above was not due to
  // a server that could not be reached.
  auto allowed = service({{"endpoints", {http_feed}}, {"dangerous-insecure-transport-protocol", true}});
  EXPECT_EQ(outcome(allowed), "none");
  EXPECT_EQ(requests, 1);

  // A block without endpoints still makes a service; the failure appears only when a check is
  // attempted.
  EXPECT_EQ(outcome(service(json::object())), kNoEndpoints);
  auto without_key = UpdaterService::create({{"endpoints", json::array()}}, context());
  ASSERT_FALSE(without_key);
  EXPECT_EQ(without_key.error().message, "missing field `pubkey`");
}

TEST_F(FeedTest, AStalledFeedFailsInsteadOfHanging) {
  TestServer server;
  server.on().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
    // Longer than the one second allowed below. With a shorter pause the 204 would arrive in time
    // and the outcome would be "none".
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.status = 204;
  });
  server.start();
  UpdaterContext c = context();
  // The limit also appears in the expected message as "1 seconds", so the two have to be changed
  // together.
  c.stall_timeout = std::chrono::seconds(1);
  auto updater = UpdaterService::create({{"endpoints", {server.url("/feed")}}, {"pubkey", key.pubkey()}}, c);
  ASSERT_TRUE(updater);
  EXPECT_EQ(outcome(*updater),
            "error sending request for url (" + server.url("/feed") + "): no data received for 1 seconds");
}

// Adds a server with a package to the feed fixture. The tests build an UpdateDescriptor by hand
// and call download, so no check has to run first.
class DownloadTest : public FeedTest {
 protected:
  // 300,003 bytes, far more than the 16 KiB that one TLS record can hold, so the download has to
  // be put together from many pieces. A copy cut short would lack the closing "end".
  const std::string package = std::string(300000, 'p') + "end";
  TestServer server;
  std::string accept;
  // Lets a test tell a refusal made before the request from one made after the package had
  // arrived.
  std::atomic<int> package_requests{0};

  void SetUp() override {
    server.on().Get("/pkg", [this](const httplib::Request& req, httplib::Response& res) {
      ++package_requests;
      accept = req.get_header_value("Accept");
      res.set_content(package, "application/gzip");
    });
    server.on().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.start();
  }

  UpdateDescriptor descriptor(const std::string& signature, const std::string& path = "/pkg") {
    UpdateDescriptor update;
    // The announced version. A version in the signature's trusted comment is compared with this
    // one.
    update.version = "1.0.4";
    update.download_url = server.url(path);
    update.signature = signature;
    update.pubkey = key.pubkey();
    update.tls.ca_file = TestCertificate::shared().cert;
    return update;
  }
};

TEST_F(DownloadTest, VerifiedPackagesAreReturnedAndOthersRefused) {
  // The second key pair gets a folder of its own, so that its files cannot overwrite those of the
  // fixture's key.
  ScratchDir other_dir;
  SigningKey other(other_dir.path());
  struct Case {
    std::string name;
    std::string signature;
    // Decides only what happens when the signature names no version: accepted without the flag,
    // refused with it. A version that is named must match either way, so 1.0.5 is refused with the
    // flag off. A leading v makes no difference, v1.0.4 matching 1.0.4.
    bool require_signed_version;
    std::string path;
    std::string expect;  // "ok" or the failure
  } cases[] = {
      {"prehashed", key.sign(package, "timestamp:1"), false, "/pkg", "ok"},
      {"legacy", key.sign(package, "timestamp:1", true), false, "/pkg", "ok"},
      {"signed version with v", key.sign(package, "timestamp:1\tversion:v1.0.4"), true, "/pkg", "ok"},
      {"other key", other.sign(package, "timestamp:1"), false, "/pkg", std::string(minisign::kOtherKey)},
      {"signed for another version", key.sign(package, "timestamp:1\tversion:1.0.5"), false, "/pkg",
       "The update was signed for version 1.0.5 but the update endpoint announced version 1.0.4. The "
       "endpoint "
       "response may have been tampered with to force installing a different release."},
      {"version required", key.sign(package, "timestamp:1"), true, "/pkg",
       std::string(kSignedVersionRequired)},
      {"signature of other bytes", key.sign(package + "x", "timestamp:1"), false, "/pkg",
       std::string(minisign::kVerificationFailed)},
      {"not base64", "%%%", false, "/pkg", "Invalid base64 text..."},
      {"status", key.sign(package, "timestamp:1"), false, "/gone",
       "`Download request failed with status: 404 Not Found`"},
  };
  // The endpoint only completes the configuration. No handler is registered for /feed, and
  // download works from the descriptor.
  UpdaterService updater = service({{"endpoints", {server.url("/feed")}}});
  for (const auto& c : cases) {
    UpdateDescriptor update = descriptor(c.signature, c.path);
    update.require_signed_version = c.require_signed_version;
    auto bytes = updater.download(update);
    // Tells a success with altered bytes apart from a real one; a plain success check would miss
    // it.
    std::string got = bytes ? (*bytes == package ? "ok" : "wrong bytes") : bytes.error().message;
    if (c.expect.ends_with("..."))
      EXPECT_TRUE(got.starts_with(c.expect.substr(0, c.expect.size() - 3))) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.expect) << c.name;
  }
  // Left by the last request to /pkg. A download asks for raw bytes, where a feed check asks for
  // application/json.
  EXPECT_EQ(accept, "application/octet-stream");
  // The table compares the message with the same constant, so a changed wording would pass there;
  // the fixed length makes it show here.
  EXPECT_EQ(kSignedVersionRequired.size(), 179u);
}

// The administrator prompt as the test says, every other operation the system's.
class PromptOperations : public FileOperations {
 public:
  explicit PromptOperations(bool available) : available_(available) {}
  bool administrator_prompt_available() override { return available_; }

 private:
  bool available_;
};

// A bundle the install could never replace is not downloaded for: the pass ends before a
// request, with the reason and what to do. Read-only volumes are made with a tmpfs mount
// (root only); folder modes bind only users other than root.
TEST_F(DownloadTest, ABundleThatCannotBeReplacedIsNotDownloadedFor) {
  const bool root = ::geteuid() == 0;
  const std::filesystem::path read_only = scratch.path() / "volume";
  std::filesystem::create_directories(read_only);
  // The mount is tried only as root. Where even root may not mount, the result is false and the
  // read-only case is left out instead of failing.
  bool mounted = root && ::mount("corvane-test", read_only.c_str(), "tmpfs", 0, "size=1m") == 0;
  if (mounted) {
    // The bundle has to be created while the volume can still be written; the remount then makes
    // the same volume read-only.
    std::filesystem::create_directories(read_only / "Corvane");
    mounted = ::mount(nullptr, read_only.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  const std::filesystem::path locked = scratch.path() / "locked";
  std::filesystem::create_directories(locked / "Corvane");
  // Set after Corvane is created inside, because without the owner's write bit no entry can be
  // added. Read and execute stay, so the folder can still be looked into.
  std::filesystem::permissions(locked,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Undone however the test ends, so that the scratch folder can go.
  struct Restore {
    std::filesystem::path volume, folder;
    bool mounted;
    // Runs on an early return from a failed assertion as well, and before the fixture's scratch
    // folder goes, since locals end before the fixture. The volume is unmounted first because a
    // mount point cannot be removed.
    ~Restore() {
      if (mounted) ::umount(volume.c_str());
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
  } restore{read_only, locked, mounted};
  const std::filesystem::path open_folder = scratch.path() / "open";
  std::filesystem::create_directories(open_folder / "Corvane");
  const std::string move = "; move Corvane" + std::string(kMoveAdvice);

  struct Case {
    const char* name;
    std::filesystem::path bundle;
    bool prompt;
    // Whether the case can be set up here: the read-only volume needs the mount, and the locked
    // folder needs a user other than root, for whom folder modes do not count.
    bool applies;
    std::string failure;  // empty: the package is downloaded
  };
  // The locked folder appears twice with only the prompt changed, which turns the refusal into a
  // download. The read-only volume is refused although a prompt is available, since an
  // administrator could not write there either.
  const Case cases[] = {
      {"read-only volume", read_only / "Corvane", true, mounted,
       (read_only / "Corvane").string() +
           " is on a read-only volume (an opened disk image?) and cannot be updated" + move},
      {"locked folder, no prompt", locked / "Corvane", false, !root,
       (locked / "Corvane").string() +
           " cannot be updated: its folder is not writable and no administrator prompt is available" + move},
      {"locked folder, the administrator can", locked / "Corvane", true, !root, ""},
      {"writable folder, no prompt needed", open_folder / "Corvane", false, true, ""},
  };
  for (const Case& c : cases) {
    if (!c.applies) continue;
    SCOPED_TRACE(c.name);
    UpdaterContext with_prompt = context();
    // The file operations are handed over when the service is created, so each case needs a
    // service of its own.
    with_prompt.operations = std::make_shared<PromptOperations>(c.prompt);
    auto made = UpdaterService::create({{"endpoints", {server.url("/feed")}}, {"pubkey", key.pubkey()}},
                                       std::move(with_prompt));
    ASSERT_TRUE(made) << made.error().message;
    UpdateDescriptor update = descriptor(key.sign(package, "timestamp:1"));
    update.install_location = c.bundle;
    // The counter runs on through all cases, so each one compares against its own starting value.
    const int requests_before = package_requests;
    auto bytes = made->download(update);
    EXPECT_EQ(bytes ? "" : bytes.error().message, c.failure);
    // A bundle that can be replaced costs exactly one request, a refused one none at all.
    EXPECT_EQ(package_requests - requests_before, c.failure.empty() ? 1 : 0);
  }
  // Stands after the loop so that the other cases have run by then; a failure they recorded still
  // counts in spite of the skip.
  if (!mounted)
    GTEST_SKIP() << "no read-only volume here (it needs root and a tmpfs mount); the other cases ran";
}

TEST_F(DownloadTest, TamperedSignatureFilesAreRefused) {
  // The signature field is the base64 text of a whole minisign file. It is decoded here so that
  // single lines can be changed, and encoded again before each download.
  const std::string good = minisign::decode_base64(key.sign(package, "timestamp:1\tversion:1.0.4")).value();
  auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  };
  auto join = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  };
  auto lines = lines_of(good);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. The indexes used below depend on this layout.
  ASSERT_EQ(lines.size(), 4u);
  auto changed_comment = lines;
  // The package's own signature still holds and the version is still 1.0.4. The global signature
  // covers the trusted comment, so it is what no longer matches.
  changed_comment[2] = "trusted comment: timestamp:1\tversion:1.0.4 extra";
  auto missing_global = lines;
  missing_global.pop_back();
  auto no_prefix = lines;
  no_prefix[2] = "comment: timestamp:1";
  std::string other_algorithm = minisign::decode_base64(lines[1]).value();
  // The decoded line begins with two bytes naming the algorithm, and this changes the second. The
  // length stays the same, so the file still decodes and fails on the algorithm, not on its
  // encoding.
  other_algorithm[1] = 'X';
  auto unknown = lines;
  unknown[1] = base64(other_algorithm);
  struct Case {
    std::string file;
    std::string expect;
  } cases[] = {
      {join(changed_comment), std::string(minisign::kVerificationFailed)},
      {join(missing_global), std::string(minisign::kInvalidEncoding)},
      {join(no_prefix), std::string(minisign::kInvalidEncoding)},
      {join(unknown), std::string(minisign::kUnsupportedAlgorithm)},
      {"\xff\xfe not text", "The signature could not be decoded..."},
  };
  UpdaterService updater = service({{"endpoints", {server.url("/feed")}}});
  for (const auto& c : cases) {
    // Encoding again keeps the outer base64 valid, so each case gets past that step. For the bytes
    // ff fe the failure is then that they are not UTF-8 text.
    auto bytes = updater.download(descriptor(base64(c.file)));
    ASSERT_FALSE(bytes);
    if (c.expect.ends_with("..."))
      EXPECT_TRUE(bytes.error().message.starts_with(c.expect.substr(0, c.expect.size() - 3)))
          << bytes.error().message;
    else
      EXPECT_EQ(bytes.error().message, c.expect);
  }
}

}  // namespace
}  // namespace corvane::updater
