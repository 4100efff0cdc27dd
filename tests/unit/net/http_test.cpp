/*
 * Drives the HTTP client against local servers that each test sets up with its own handlers.
 * Requests are built by get and then either fetched whole or sent for a Response whose head and
 * body are read in steps. Failures are compared by their message text, so the wording is part of
 * what is being kept. The cancelling, stall and proxy tests rely on real delays, and their time
 * bounds depend on one another. The last test looks at the runtime's threads and needs no server.
 */
#include "net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "net/runtime.h"
#include "net/system_proxy.h"
#include "test_server.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using corvane::testing::TestCertificate;
using corvane::testing::TestServer;

// Trusts the shared test certificate, so a test that wants an untrusted server has to reset
// ca_file itself.
HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.tls.ca_file = TestCertificate::shared().cert;
  return request;
}

TEST(HttpTls, CertificateChecksAreOnUnlessTheRequestTurnsThemOff) {
  TestServer server;
  server.on().Get("/", [](const httplib::Request&, httplib::Response& res) {
    // httplib adds a header on each call instead of replacing it, so three X-Order lines go out,
    // deliberately not in sorted order.
    res.set_header("X-Order", "2");
    res.set_header("X-Order", "1");
    res.set_header("X-Order", "3");
    res.set_content("hello", "text/plain");
  });
  server.start();
  HttpClient client;

  auto trusted = client.fetch(get(server.url("/")));
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_EQ(trusted->head.status, 200);
  EXPECT_EQ(trusted->head.status_text, "OK");
  EXPECT_EQ(trusted->body, "hello");
  // The lookup ignores case and gives the first of several equal names; the full list below keeps
  // them all in the order sent.
  EXPECT_EQ(trusted->head.header("x-order"), "2");
  std::vector<std::string> values;
  for (const auto& [name, value] : trusted->head.headers)
    if (name == "X-Order") values.push_back(value);
  EXPECT_EQ(values, (std::vector<std::string>{"2", "1", "3"}));

  HttpRequest untrusted = get(server.url("/"));
  // With no CA file the test certificate has no trusted issuer, so the same request that worked
  // above must now fail.
  untrusted.tls.ca_file.reset();
  auto refused = client.fetch(untrusted);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(
      refused.error().message.starts_with("error sending request for url (" + server.url("/") + "): "))
      << refused.error().message;

  // The only change from the refused request, so the success is due to this flag alone.
  untrusted.tls.accept_invalid_certs = true;
  auto accepted = client.fetch(untrusted);
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(accepted->body, "hello");

  // A certificate trusted as such but made out for another host name.
  static const TestCertificate other = TestCertificate::make("other.test");
  TestServer elsewhere(other);
  elsewhere.on().Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  elsewhere.start();
  HttpRequest wrong_name = get(elsewhere.url("/"));
  // The issuer is now trusted and just the name is wrong. The fetch must still fail, until the
  // host name check alone is turned off below.
  wrong_name.tls.ca_file = other.cert;
  ASSERT_FALSE(client.fetch(wrong_name));
  wrong_name.tls.accept_invalid_hostnames = true;
  auto named = client.fetch(wrong_name);
  EXPECT_TRUE(named) << named.error().message;
}

TEST(HttpRedirects, LimitAndZeroReturnsTheRedirectItself) {
  TestServer server(false);
  // Each hop points to the next lower number, so starting at /hop/3 takes exactly three redirects
  // to reach /hop/0.
  server.on().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    if (n == 0) return res.set_content("arrived", "text/plain");
    res.set_redirect("/hop/" + std::to_string(n - 1), 302);
  });
  server.start();
  HttpClient client;

  // A limit equal to the number of hops is enough. With limit 2 the third redirect is refused, and
  // the error names its target, /hop/0, not the first URL. Limit 0 is no error: the 302 comes back
  // with its own URL.
  struct Case {
    unsigned limit;
    int hops;
    std::string expect;  // "status final-path", or the start of the failure
  } cases[] = {
      {10, 3, "200 /hop/0"},
      {3, 3, "200 /hop/0"},
      {2, 3, "error following redirect for url (" + server.url("/hop/0") + "): too many redirects"},
      {0, 3, "302 /hop/3"},
  };
  for (const auto& c : cases) {
    HttpRequest request = get(server.url("/hop/" + std::to_string(c.hops)));
    request.max_redirects = c.limit;
    auto response = client.fetch(request);
    // Cutting off the server's base address leaves only the path, so the expected text does not
    // depend on the port.
    std::string got = response ? std::to_string(response->head.status) + " " +
                                     response->head.url.substr(server.url("").size())
                               : response.error().message;
    EXPECT_TRUE(got.starts_with(c.expect)) << "limit " << c.limit << ": " << got;
    if (c.limit == 0) {
      // The Location value is handed over as the server wrote it, still relative.
      EXPECT_EQ(response->head.header("location"), "/hop/2");
    }
  }

  HttpRequest checked = get(server.url("/hop/1"));
  // Called with the absolute target before it is followed. Its failure ends the fetch, and the
  // text is appended after the target's URL, which therefore appears twice in the message.
  checked.redirect_check = [](const std::string& target) -> Status {
    return fail("not in scope: " + target);
  };
  auto refused = client.fetch(checked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "error following redirect for url (" + server.url("/hop/0") +
                                         "): not in scope: " + server.url("/hop/0"));
}

TEST(HttpRequests, MethodBodyAndHeadersAreSentAsGiven) {
  TestServer server(false);
  server.on().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // Packs what arrived into one line: method, body, type, length, custom header and the number
    // of Expect headers.
    res.set_content(req.method + "|" + req.body + "|" + req.get_header_value("Content-Type") + "|" +
                        req.get_header_value("Content-Length") + "|" + req.get_header_value("X-Custom") +
                        "|" + std::to_string(req.get_header_value_count("Expect")),
                    "text/plain");
  });
  server.on().Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + "|" + req.body, "text/plain");
  });
  server.start();
  HttpClient client;

  HttpRequest post = get(server.url("/echo"));
  post.method = "POST";
  post.body = std::string(100000, 'x');
  post.headers = {{"X-Custom", "yes"}};
  auto posted = client.fetch(post);
  ASSERT_TRUE(posted) << posted.error().message;
  // The empty field after the body shows that no Content-Type is invented for the caller, and the
  // final 0 that no Expect header is sent even with 100000 bytes.
  EXPECT_EQ(posted->body, "POST|" + std::string(100000, 'x') + "||100000|yes|0");

  // A POST without a body is still a POST and announces a length of 0, as the next expectation
  // shows.
  post.body.reset();
  auto empty = client.fetch(post);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->body, "POST|||0|yes|0");

  HttpRequest put = get(server.url("/echo"));
  put.method = "PUT";
  put.body = "data";
  auto putted = client.fetch(put);
  ASSERT_TRUE(putted);
  EXPECT_EQ(putted->body, "PUT|data");
}

// Read one chunk at a time, and as the fetch service reads: what is buffered up to a limit,
// with room for a marker byte appended without a copy.
TEST(HttpBody, StreamsChunksAndPausesForASlowReader) {
  // 24 MiB, far more than the 1 MiB limit below, so the body has to pass through in many pieces.
  const size_t total = 24 << 20;
  const size_t limit = 1 << 20;
  TestServer server(false);
  server.on().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(total, "application/octet-stream",
                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::string block(std::min<size_t>(length, 65536), '\0');
                               // Each byte depends on its offset in the whole body. 251 does not
                               // divide the 65536-byte block size, so the second block starts at
                               // 25 and not at 0, and a lost or repeated block shows up.
                               for (size_t i = 0; i < block.size(); ++i) block[i] = char((offset + i) % 251);
                               sink.write(block.data(), block.size());
                               return true;
                             });
  });
  server.start();
  HttpClient client;
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "next_available" : "next_chunk");
    Response response = client.send(get(server.url("/big")));
    auto head = response.head();
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->header("content-length"), std::to_string(total));
    std::this_thread::sleep_for(300ms);  // the client stops receiving once its buffer is full
    size_t received = 0;
    bool intact = true, within_limit = true, room_to_spare = true;
    for (;;) {
      auto chunk = limited ? response.next_available(limit, 1) : response.next_chunk();
      ASSERT_TRUE(chunk) << chunk.error().message;
      // An empty optional marks the end of the body; an error would have stopped at the assertion
      // above.
      if (!*chunk) break;
      const std::string& bytes = **chunk;
      // The expected value uses the bytes received so far, so the pattern is checked across chunk
      // borders and not just within one chunk.
      for (size_t i = 0; i < bytes.size(); ++i) intact = intact && bytes[i] == char((received + i) % 251);
      within_limit = within_limit && bytes.size() <= limit;
      // Capacity beyond the size means that one more byte can be appended without reallocating,
      // which is what the 1 passed to next_available asks for.
      room_to_spare = room_to_spare && bytes.capacity() > bytes.size();
      received += bytes.size();
    }
    EXPECT_EQ(received, total);
    EXPECT_TRUE(intact);
    // The size limit and the spare byte are promised by next_available only, so next_chunk is not
    // held to them.
    if (limited) {
      EXPECT_TRUE(within_limit);
      EXPECT_TRUE(room_to_spare);
    }
  }
}

TEST(HttpCancel, ReachesRunningAndQueuedRequests) {
  // Declared before the server and so destroyed after it, since the handler polls this flag by
  // reference.
  std::atomic<bool> release{false};
  TestServer server(false);
  server.on().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    while (!release) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  server.start();
  HttpClient client;

  // Six requests fill the per-host connection limit; the seventh waits in the queue.
  std::vector<Response> blocking;
  for (int i = 0; i < 6; ++i) blocking.push_back(client.send(get(server.url("/slow"))));
  HttpRequest queued = get(server.url("/slow"));
  // A copy taken from the request before sending; cancelling through it has to reach the request
  // already handed to the client.
  CancelToken token = queued.cancel;
  Response waiting = client.send(queued);
  // Leaves time for the six requests to take their connections and for the seventh to be queued.
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  token.cancel();
  auto head = waiting.head();
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message, "Request canceled");
  // All six slow handlers are still held at this point, so a quick answer shows that the cancel
  // does not wait for a free connection.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  blocking[0].cancel();
  EXPECT_EQ(blocking[0].head().error().message, "Request canceled");

  HttpRequest precancelled = get(server.url("/slow"));
  // Cancelled before it is sent, which must give the same message and not start a transfer that
  // would hang on the slow handler.
  precancelled.cancel.cancel();
  EXPECT_EQ(client.fetch(precancelled).error().message, "Request canceled");
  release = true;
  // This request was never cancelled. That it finishes with 200 shows that cancelling its
  // neighbour left it alone.
  auto finished = blocking[1].head();
  ASSERT_TRUE(finished) << finished.error().message;
  EXPECT_EQ(finished->status, 200);
}

TEST(HttpStall, AConnectionWithoutBytesFails) {
  TestServer server(false);
  server.on().Get("/stall", [](const httplib::Request&, httplib::Response& res) {
    // The first call sends five bytes, so the head and some body arrive; the second is silent for
    // four seconds. With a one-second limit the failure falls within the body and is worded as a
    // body error.
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("first", 5);
        return true;
      }
      std::this_thread::sleep_for(4s);
      sink.done();
      return true;
    });
  });
  server.on().Get("/silent", [](const httplib::Request&, httplib::Response& res) {
    // Nothing at all is sent here, not even the status line, so the same limit gives the sending
    // error instead.
    std::this_thread::sleep_for(4s);
    res.set_content("x", "text/plain");
  });
  server.start();
  HttpClient client;

  HttpRequest body_stall = get(server.url("/stall"));
  body_stall.stall_timeout = 1s;
  auto failed = client.fetch(body_stall);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "request or response body error for url (" + server.url("/stall") +
                                        "): no data received for 1 seconds");

  HttpRequest head_stall = get(server.url("/silent"));
  head_stall.stall_timeout = 1s;
  auto silent = client.fetch(head_stall);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message,
            "error sending request for url (" + server.url("/silent") + "): no data received for 1 seconds");
}

// A system whose proxy lookups never answer until the test lets them: an
// auto-configuration script that hangs. It counts the lookups running at once.
class HungSystemProxy : public SystemProxy {
 public:
  std::optional<Proxy> proxy_for(const std::string&) override {
    std::unique_lock lock(mutex_);
    ++running_;
    most_at_once_ = std::max(most_at_once_, running_);
    // Waiting gives up the mutex, so further lookups can enter and be counted while this one
    // hangs. Once released is set, later calls pass straight through.
    released_.wait(lock, [&] { return released; });
    --running_;
    return Proxy{"http://127.0.0.1:9", std::nullopt, {}};  // a dead proxy: a late answer must not be used
  }
  void release() {
    std::lock_guard lock(mutex_);
    released = true;
    released_.notify_all();
  }
  int most_at_once() {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool released = false;
  int running_ = 0;
  int most_at_once_ = 0;
};

TEST(HttpSystemProxy, AHungLookupGoesDirectAtItsDeadlineAndIsToldOnce) {
  TestServer server;
  server.on().Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
  server.start();
  auto system = std::make_shared<HungSystemProxy>();
  auto notice = std::make_shared<SlowProxyNotice>();
  HttpClient client;
  // Each call makes a fresh request, but all share one proxy source and one notice, which is how
  // the notice can be limited across requests.
  auto request = [&] {
    HttpRequest r = get(server.url("/"));
    r.system_proxy = system;
    r.system_proxy_deadline = 300ms;
    r.slow_proxy_notice = notice;
    return r;
  };

  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  // More requests than the client has lookup threads: none waits for ever, and the hung
  // lookups hold a bounded number of threads.
  std::vector<Response> responses;
  for (int i = 0; i < 12; ++i) responses.push_back(client.send(request()));
  for (auto& response : responses) {
    auto head = response.head();
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->status, 200);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  // Allows the notice to speak again, so the next timed-out lookup adds a second line.
  notice->rearm();
  ASSERT_TRUE(client.fetch(request()));
  const std::string told = ::testing::internal::GetCapturedStderr();

  // The lower bound shows that the deadline was really waited out. Twelve deadlines in a row would
  // take 3.6 s, so staying under 3 s shows that they overlap.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  // The hung lookups never return during the requests, so without a cap this count could climb to
  // twelve.
  EXPECT_LE(system->most_at_once(), 4);
  EXPECT_GE(system->most_at_once(), 1);
  const std::string line = "system proxy: no answer for https://localhost:" + std::to_string(server.port()) +
                           " within 300 ms; connecting directly\n";
  EXPECT_EQ(told, line + line) << "once for the twelve requests, once more after rearm";

  // The late answers name a proxy that does not exist; the requests already went direct,
  // and the client goes on.
  system->release();
  // Sent without a system proxy, to see that the client still works once the stuck lookups have
  // ended.
  HttpRequest plain = get(server.url("/"));
  auto after = client.fetch(plain);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->body, "direct");
}

// A one-cookie jar that notes each call. It hands out the same value for every URL, so the test
// controls matching by its routes. The lock guards the fields against calls from the client's
// side.
class RecordingJar : public CookieJar {
 public:
  std::string cookies_for(const std::string& url) override {
    std::lock_guard lock(mutex);
    asked.push_back(url);
    return value;
  }
  void store(const std::string& url, const std::vector<std::string>& lines) override {
    std::lock_guard lock(mutex);
    stored[url] = lines;
    // Keeps only the name and value: "session=abc; Path=/" becomes "session=abc". An empty list is
    // recorded but leaves the current value in place.
    if (!lines.empty()) value = lines.front().substr(0, lines.front().find(';'));
  }
  std::mutex mutex;
  std::string value;
  std::vector<std::string> asked;
  std::map<std::string, std::vector<std::string>> stored;
};

TEST(HttpCookies, TheJarSeesEveryHopOfARedirectChain) {
  TestServer server(false);
  server.on().Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_redirect("/home", 303);
  });
  server.on().Get("/home", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
  });
  server.start();
  HttpClient client;
  auto jar = std::make_shared<RecordingJar>();
  HttpRequest request = get(server.url("/login"));
  request.cookies = jar;
  auto response = client.fetch(request);
  ASSERT_TRUE(response) << response.error().message;
  // The cookie was set by the redirect response itself, so it must be stored before the request
  // for /home is built.
  EXPECT_EQ(response->body, "cookie=session=abc");
  EXPECT_EQ(jar->asked, (std::vector<std::string>{server.url("/login"), server.url("/home")}));
  EXPECT_EQ(jar->stored[server.url("/login")], (std::vector<std::string>{"session=abc; Path=/"}));
}

TEST(HttpErrors, KindsNameTheUrl) {
  HttpClient client;
  // An unsupported scheme fails while the request is being built, with no connection tried; a port
  // with no listener fails while sending. Only the prefix is compared, as the rest may vary by
  // system.
  struct Case {
    std::string url;
    std::string expect_prefix;
  } cases[] = {
      {"ftp://localhost/x", "builder error for url (ftp://localhost/x)"},
      {"http://127.0.0.1:1/", "error sending request for url (http://127.0.0.1:1/): "},
  };
  for (const auto& c : cases) {
    auto result = client.fetch(get(c.url));
    ASSERT_FALSE(result) << c.url;
    EXPECT_TRUE(result.error().message.starts_with(c.expect_prefix)) << result.error().message;
  }
}

// Linux lists one entry per thread in this directory, so counting the entries counts the threads.
size_t threads_of_this_process() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// A runtime costs no thread until it has work: the shell makes one at start for pages
// that may never fetch.
TEST(Runtime, ThreadsStartWithTheFirstTaskWhichRunsOnOne) {
  // A baseline, not a fixed number, because other threads may already be running in the test
  // process.
  const size_t before = threads_of_this_process();
  Runtime runtime(2);
  EXPECT_EQ(threads_of_this_process(), before);
  std::promise<std::thread::id> ran_on;
  runtime.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
  auto answer = ran_on.get_future();
  // A bounded wait, so a task that never runs fails the test here and does not block for ever in
  // get.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(answer.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace corvane::net
