/*
 * Runs a cookie jar against a real `.cookies` file: opening creates it, stored cookies reach it in
 * the background or by `flush`, and reopening reads them back. Each test gets its own scratch
 * directory and a clock that stands still until the test moves it, so expiry is checked without
 * waiting.
 */
#include "services/http_fetch/cookie_jar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "base/atomic_file.h"

namespace corvane::http_fetch {
namespace {
namespace fs = std::filesystem;

class CookieJarFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("cookie-jar-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An absent file reads as "<missing>", so it cannot pass for the empty file that `open` creates.
  std::string file_text() { return read_file(dir_ / ".cookies").value_or("<missing>"); }

  fs::path dir_;
  Time now_ = *parse_rfc3339("2030-01-01T00:00:00Z");
  // Reads `now_` at each call, so moving `now_` also moves the time for a jar that is already
  // open.
  CookieJarFile::Clock clock_ = [this] { return now_; };
};

TEST_F(CookieJarFileTest, CreatesThePrivateFileAndWritesAtFlush) {
  auto jar = CookieJarFile::open(dir_ / "nested" / "cache", clock_);
  ASSERT_TRUE(jar) << jar.error().message;
  fs::path file = dir_ / "nested" / "cache" / ".cookies";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(read_file(file).value(), "");

  ASSERT_TRUE((*jar)->flush());
  EXPECT_EQ(read_file(file).value(), "[]");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CookieJarFileTest, ResponseCookiesAreWrittenInTheBackgroundAndReloaded) {
  {
    auto jar = CookieJarFile::open(dir_, clock_).value();
    jar->store("https://www.example.com/a/b", {"sid=1; Path=/", "short=2; Max-Age=60"});
    // No flush here: the jar must write on its own, and the loop gives it about two seconds (200
    // waits of 10 ms).
    for (int i = 0; i < 200 && file_text() == ""; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(file_text(),
              R"([{"raw_cookie":"sid=1; Path=/","path":["/",true],"domain":{"HostOnly":"www.example.com"},)"
              R"("expires":"SessionEnd"},{"raw_cookie":"short=2; Max-Age=60","path":["/a",false],)"
              R"("domain":{"HostOnly":"www.example.com"},"expires":{"AtUtc":"2030-01-01T00:01:00Z"}}])");
    EXPECT_EQ(jar->cookies_for("https://www.example.com/a/x"), "short=2; sid=1");
    EXPECT_EQ(jar->cookies_for("https://other.example.com/"), "");
    EXPECT_EQ(jar->cookies_for("not a url"), "");
  }
  // Lands exactly on the expiry of `short`, which already counts as expired; `sid` has no expiry
  // and survives the reopening.
  now_ += std::chrono::seconds(60);
  auto reopened = CookieJarFile::open(dir_, clock_).value();
  EXPECT_EQ(reopened->cookies_for("https://www.example.com/a/x"), "sid=1");
  ASSERT_TRUE(reopened->flush());
  EXPECT_EQ(file_text(), R"([{"raw_cookie":"sid=1; Path=/","path":["/",true],)"
                         R"("domain":{"HostOnly":"www.example.com"},"expires":"SessionEnd"}])");
}

TEST_F(CookieJarFileTest, MalformedFileStartsEmptyAndIsReplaced) {
  fs::create_directories(dir_);
  // What an interrupted append would leave behind: two arrays back to back.
  std::ofstream(dir_ / ".cookies") << "[][{\"raw_cookie\":\"a=1\"}]";
  auto jar = CookieJarFile::open(dir_, clock_).value();
  EXPECT_EQ(jar->cookies_for("https://www.example.com/"), "");
  ASSERT_TRUE(jar->flush());
  EXPECT_EQ(file_text(), "[]");
}

TEST_F(CookieJarFileTest, OpenFailsWhenTheDirectoryCannotBeMade) {
  fs::create_directories(dir_);
  // A regular file where a parent directory is needed makes creation fail whatever the user's
  // permissions.
  std::ofstream(dir_ / "file") << "x";
  auto jar = CookieJarFile::open(dir_ / "file" / "cache", clock_);
  ASSERT_FALSE(jar);
  EXPECT_NE(jar.error().message.find("cannot create the cache directory"), std::string::npos);
}

}  // namespace
}  // namespace corvane::http_fetch
