/*
 * Runs the whole HttpFetchService against a local https server and checks how cookies move between
 * responses, later requests and the cookie file. /login sets cookies and /me returns the Cookie
 * header it received, so a response body shows what the client sent. Every test has its own cache
 * root, and setup reads XDG_CACHE_HOME, so SetUp must set it before start_service. The file is
 * compared as exact text, which makes its format part of what is tested.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/atomic_file.h"
#include "fake_shell.h"
#include "fetch_harness.h"
#include "services/http_fetch/service.h"
#include "test_server.h"

namespace corvane::http_fetch::testing {
namespace {

namespace fs = std::filesystem;
using corvane::testing::TestCertificate;
using corvane::testing::TestServer;

constexpr const char* kIdentifier = "com.corvane.fetch-test";

// The service as the shell runs it: its cache directory under a temporary XDG_CACHE_HOME.
class FetchCookiesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer(true);
    // One session cookie with flags and an explicit path, one that lives for a second, and one
    // with a Domain: each is stored differently in the file.
    server_->on().Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=abc; Path=/; HttpOnly; Secure");
      res.set_header("Set-Cookie", "short=1; Max-Age=1");
      res.set_header("Set-Cookie", "wide=1; Domain=localhost");
      res.set_content("welcome", "text/plain");
    });
    server_->on().Get("/me", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server_->start();
  }
  static void TearDownTestSuite() { delete server_; }

  void SetUp() override {
    // Process id and test name keep runs side by side apart; what an earlier process with the same
    // id left behind is removed.
    root_ = fs::temp_directory_path() / ("fetch-cookies-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    ::setenv("XDG_CACHE_HOME", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::shared_ptr<HttpFetchService> start_service() {
    auto service = std::make_shared<HttpFetchService>(
        runtime_, TestRouting{std::nullopt, TestCertificate::shared().cert});
    Status started = service->setup(app_);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so works only in
    // void functions.
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
    return service;
  }
  FetchHarness harness(const HttpFetchService& service) {
    return FetchHarness(service.plugin(), {allow({server_->url("/*")})});
  }
  fs::path cookie_file() const { return root_ / kIdentifier / ".cookies"; }
  // The placeholder keeps an absent file distinct from an empty store, which reads "[]".
  std::string file_text() const { return read_file(cookie_file()).value_or("<missing>"); }

  static TestServer* server_;
  fs::path root_;
  // The identifier names the directory under the cache root, so it has to agree with
  // cookie_file().
  fake::FakeApp app_{shell::Builder{}, [] {
                       AppConfig c;
                       c.identifier = kIdentifier;
                       return c;
                     }()};
  net::Runtime runtime_{2};
};

TestServer* FetchCookiesTest::server_ = nullptr;

TEST_F(FetchCookiesTest, AnUnusedServiceLeavesAnEmptyPrivateFile) {
  auto service = start_service();
  ASSERT_TRUE(fs::exists(cookie_file()));
  service->exit(app_);
  EXPECT_EQ(file_text(), "[]");
  struct stat st {};
  ASSERT_EQ(::stat(cookie_file().c_str(), &st), 0);
  // Readable and writable by the owner only, since the file can hold session cookies.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FetchCookiesTest, CookiesOfOneResponseGoWithTheNextRequestAndSurviveARestart) {
  auto service = start_service();
  auto h = harness(*service);
  ASSERT_TRUE(h.get(server_->url("/login")));
  auto me = h.get(server_->url("/me"));
  ASSERT_TRUE(me) << me.error().message;
  EXPECT_EQ(me->body, "sid=abc; short=1; wide=1");

  // Written in the background, without waiting for the exit.
  for (int i = 0; i < 300 && file_text().find("short=1") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string port = std::to_string(server_->port());
  std::string text = file_text();
  // The expiry differs from run to run, so it is copied from the file into the expected text: the
  // key with its quotes and colon takes 9 characters, the time after it 20.
  std::string expires_at = text.substr(text.find("\"AtUtc\":\"") + 9, 20);
  // The flag beside the path is true where the cookie named it, as sid does; the others take "/"
  // from the /login URL and have false. Domain=localhost is still stored as HostOnly.
  EXPECT_EQ(
      text,
      R"([{"raw_cookie":"sid=abc; HttpOnly; Secure; Path=/","path":["/",true],)"
      R"("domain":{"HostOnly":"localhost"},"expires":"SessionEnd"},)"
      R"({"raw_cookie":"short=1; Max-Age=1","path":["/",false],"domain":{"HostOnly":"localhost"},)"
      R"("expires":{"AtUtc":")" +
          expires_at +
          R"("}},)"
          R"({"raw_cookie":"wide=1; Domain=localhost","path":["/",false],"domain":{"HostOnly":"localhost"},)"
          R"("expires":"SessionEnd"}])");

  // The one-second cookie has expired by the exit write; session cookies stay.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  service->exit(app_);
  EXPECT_EQ(
      file_text(),
      R"([{"raw_cookie":"sid=abc; HttpOnly; Secure; Path=/","path":["/",true],)"
      R"("domain":{"HostOnly":"localhost"},"expires":"SessionEnd"},)"
      R"({"raw_cookie":"wide=1; Domain=localhost","path":["/",false],"domain":{"HostOnly":"localhost"},)"
      R"("expires":"SessionEnd"}])");
  // The first service is released before a second one opens the same file.
  service.reset();

  auto restarted = start_service();
  auto again = harness(*restarted).get(server_->url("/me"));
  ASSERT_TRUE(again) << again.error().message;
  // Cookies marked SessionEnd come back too: the session outlasts a restart of the service.
  EXPECT_EQ(again->body, "sid=abc; wide=1");
}

TEST_F(FetchCookiesTest, AMalformedFileStartsEmpty) {
  fs::create_directories(cookie_file().parent_path());
  // A well-formed array with a second one behind it. The file is rejected as a whole, so sid=old
  // is not salvaged from the readable part.
  std::ofstream(cookie_file())
      << R"([{"raw_cookie":"sid=old","path":["/",false],"domain":{"HostOnly":"localhost"},)"
         R"("expires":"SessionEnd"}][])";
  auto service = start_service();
  auto me = harness(*service).get(server_->url("/me"));
  ASSERT_TRUE(me);
  EXPECT_EQ(me->body, "");
  service->exit(app_);
  EXPECT_EQ(file_text(), "[]");
}

TEST_F(FetchCookiesTest, SetupFailsWhenTheCacheDirectoryCannotBeMade) {
  fs::create_directories(root_);
  std::ofstream(root_ / kIdentifier) << "a file where the directory belongs";
  HttpFetchService service(runtime_);
  Status started = service.setup(app_);
  ASSERT_FALSE(started);
  // An unusable cache directory is an error of setup; the service does not go on without its
  // cookie file.
  EXPECT_NE(started.error().message.find("cannot create the cache directory"), std::string::npos);
}

}  // namespace
}  // namespace corvane::http_fetch::testing
