/*
 * Drives the fetch commands through a FetchHarness against two local servers, one https and one
 * plain http, and checks the replies, the error texts and what the server received. A request
 * passes through fetch, which gives a request id, fetch_send, which gives the response head with a
 * body id, and fetch_read_body, repeated until the end marker; the harness's get runs the three in
 * that order. The servers are shared by the whole suite, while the runtime and the environment
 * belong to one test, so a test may change its environment without touching the next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "e2e/forwarding_proxy.h"
#include "fetch_harness.h"
#include "net/system_proxy.h"
#include "scoped_env.h"
#include "test_server.h"

namespace corvane::http_fetch::testing {
namespace {

using corvane::testing::TestCertificate;
using corvane::testing::TestServer;

// Both servers get the same routes, so a test can pick either by URL alone. /echo reports the
// request as JSON: headers as an array of pairs, which keeps repeated names, and the body as byte
// numbers, which keeps bytes that are not text.
void add_routes(httplib::Server& server) {
  server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // The body may be cut by a Range; this header is not.
    res.set_header("X-Seen-Accept-Encoding", req.get_header_value("Accept-Encoding"));
    Json headers = Json::array();
    for (const auto& [name, value] : req.headers) headers.push_back({name, value});
    res.set_content(Json{{"method", req.method},
                         {"headers", headers},
                         {"body", std::vector<uint8_t>(req.body.begin(), req.body.end())}}
                        .dump(),
                    "application/json");
  });
  // httplib registers each method through a call of its own, hence the choice by name inside the
  // loop.
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      Json headers = Json::array();
      for (const auto& [name, value] : req.headers) headers.push_back({name, value});
      res.set_content(Json{{"method", req.method},
                           {"headers", headers},
                           {"body", std::vector<uint8_t>(req.body.begin(), req.body.end())}}
                          .dump(),
                      "application/json");
    };
    if (std::string(method) == "POST") server.Post("/echo", echo);
    if (std::string(method) == "PUT") server.Put("/echo", echo);
    if (std::string(method) == "DELETE") server.Delete("/echo", echo);
    if (std::string(method) == "PATCH") server.Patch("/echo", echo);
  }
  server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/echo");
  });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  // Answers later than the two seconds the cancel test allows, so a send that waits for this
  // response fails there.
  server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.set_content("late", "text/plain");
  });
  // 6 MiB (6291456 bytes) of a pattern that repeats every 251 bytes. That period does not divide a
  // power-of-two chunk size, so a lost, doubled or swapped chunk shows up as differing bytes.
  server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    std::string body(6 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    res.set_content(body, "application/octet-stream");
  });
  server.Get("/grouped", [](const httplib::Request&, httplib::Response& res) {
    // X-B and x-b are one name in two spellings, set around another name, so the test of response
    // heads can check case, grouping and the order of repeated values.
    res.set_header("X-B", "1");
    res.set_header("X-A", "2");
    res.set_header("x-b", "3");
    res.set_content("ok", "text/plain");
  });
  server.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
    // The byte 0xE9 is an accented e in Latin-1, but at the end of a string it is an incomplete
    // UTF-8 sequence.
    res.set_header("X-Name", "caf\xe9");
    res.set_content("ok", "text/plain");
  });
}

class FetchCommandsTest : public ::testing::Test {
 protected:
  // Runs once for the suite. Routes are added before start, so no request can reach a server that
  // lacks them.
  static void SetUpTestSuite() {
    https_ = new TestServer(true);
    add_routes(https_->on());
    https_->start();
    http_ = new TestServer(false);
    add_routes(http_->on());
    http_->start();
  }
  static void TearDownTestSuite() {
    delete https_;
    delete http_;
  }

  FetchCommandsTest() {
    environment_->runtime = &runtime_;
    environment_->ca_file = TestCertificate::shared().cert;
  }

  // The harness with one row for the https server and, optionally, one for the http one.
  FetchHarness harness(std::vector<bridge::UrlScope> scopes = {}) {
    // An empty list means the default row, which admits the https server only. A test that wants
    // nothing admitted must therefore pass one empty UrlScope, not an empty list.
    if (scopes.empty()) scopes = {allow({https("/*")})};
    return FetchHarness(make_fetch_plugin(environment_), std::move(scopes));
  }

  static std::string https(const std::string& path) { return https_->url(path); }
  static std::string http(const std::string& path) { return http_->url(path); }

  // The request headers the server saw, by lower-case name (the last of a repeated one).
  static std::map<std::string, std::string> seen_headers(const std::string& echo_body) {
    std::map<std::string, std::string> seen;
    const Json echoed = Json::parse(echo_body);
    for (const auto& pair : echoed["headers"]) {
      std::string name = pair[0];
      // Lower-casing makes X-Custom and x-custom the same key, so the later value overwrites the
      // earlier. A test that needs both has to read the echoed array itself.
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      seen[name] = pair[1].get<std::string>();
    }
    return seen;
  }

  static TestServer* https_;
  static TestServer* http_;
  // Declared before environment_, so that on destruction the environment goes first and the
  // runtime it points at goes after it.
  net::Runtime runtime_{4};
  std::shared_ptr<FetchEnvironment> environment_ = std::make_shared<FetchEnvironment>();
};

TestServer* FetchCommandsTest::https_ = nullptr;
TestServer* FetchCommandsTest::http_ = nullptr;

TEST_F(FetchCommandsTest, ScopeAdmitsJoinedRowsAndRefusesTheRest) {
  // The first row admits the https server except for /private/, where deny wins over the wider
  // allow pattern. The second row admits an unrelated host, and the request below must still pass
  // by the first.
  auto h = harness({allow({https("/*")}, {https("/private/*")}), allow({"https://app.example.test/*"})});
  auto done = h.get(https("/echo?y=1#z"));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->response["status"], 200);

  struct Refused {
    std::string url;
    std::string message;
  };
  // The first three are refused by the scope and the last two by their scheme, which has a message
  // of its own. In each case fetch itself fails, so there is no request id to send.
  const Refused refused[] = {
      {http("/echo"), "url not allowed on the configured scope: " + http("/echo")},
      {https("/private/x"), "url not allowed on the configured scope: " + https("/private/x")},
      {"https://other.example.test/", "url not allowed on the configured scope: https://other.example.test/"},
      {"ftp://localhost/file", "scheme ftp not supported"},
      {"file:///etc/passwd", "scheme file not supported"},
  };
  for (const auto& r : refused) {
    auto rid = h.fetch("GET", r.url);
    ASSERT_FALSE(rid) << r.url;
    EXPECT_EQ(rid.error().message, r.message);
  }

  // A second row's scope joins the first: the http server becomes reachable.
  auto both = harness({allow({https("/*")}), allow({http("/*")})});
  auto plain = both.get(http("/echo"));
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->response["status"], 200);

  // A row without patterns admits nothing; an empty allow list is not read as "everything".
  auto nothing = harness({bridge::UrlScope{}});
  EXPECT_EQ(nothing.fetch("GET", https("/echo")).error().message,
            "url not allowed on the configured scope: " + https("/echo"));
}

// A request whose config names no proxy goes where the system's settings (here the proxy
// environment variables) send it; hosts under no_proxy are reached directly.
TEST_F(FetchCommandsTest, WithoutAProxyOfItsOwnARequestFollowsTheSystemProxy) {
  e2e::ForwardingProxy proxy(https_->port(), http_->port());
  // This comes before the proxy variable is set below, so the test passes only if the settings are
  // looked up after this call and not captured by it.
  environment_->system_proxy = net::system_proxy();
  corvane::testing::NoProxyEnv cleared;
  corvane::testing::ScopedEnv https_proxy("https_proxy", proxy.url().c_str());
  auto h = harness();
  auto through = h.get(https("/echo"));
  ASSERT_TRUE(through) << through.error().message;
  EXPECT_EQ(through->response["status"], 200);
  // Comparing the whole list shows both that the request went through the proxy and that nothing
  // else did.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"localhost:" + std::to_string(https_->port())});

  corvane::testing::ScopedEnv no_proxy("no_proxy", "localhost");
  net::Runtime fresh{1};  // no tunnel left open from above
  environment_->runtime = &fresh;
  auto direct = harness().get(https("/echo"));
  ASSERT_TRUE(direct) << direct.error().message;
  // The count is still the one from the first request, so the second did not pass through the
  // proxy.
  EXPECT_EQ(proxy.targets().size(), 1u);
}

TEST_F(FetchCommandsTest, BadPatternsAndArgumentsAreNamed) {
  // The space in the host spoils the pattern. Building the harness still succeeds: the error
  // appears once fetch checks a URL against the scope.
  auto bad_scope = harness({bridge::UrlScope{{Json{{"url", "https://exa mple.com/*"}}}, {}}});
  auto rid = bad_scope.fetch("GET", https("/echo"));
  ASSERT_FALSE(rid);
  EXPECT_TRUE(rid.error().message.starts_with("`https://exa mple.com/*` is not a valid URL pattern: "))
      << rid.error().message;

  auto h = harness();
  EXPECT_EQ(h.call("fetch", Json::object()).error().message,
            "command fetch missing required key clientConfig");
  struct Bad {
    Json config;
    std::string message;
  };
  // Each config breaks one rule of the argument's form, such as 256, one past the largest byte.
  // Only the start of the message is compared, so the empty text for the relative URL requires the
  // common prefix and leaves the detail open.
  const Bad bad[] = {
      {{{"url", https("/")}, {"headers", Json::array()}}, "missing field `method`"},
      {{{"method", "GET"}, {"url", "/relative"}, {"headers", Json::array()}}, ""},
      {{{"method", "GET"}, {"url", https("/")}, {"headers", Json::array({Json::array({"a"})})}},
       "invalid length 1, expected a [name, value] pair"},
      {{{"method", "GET"}, {"url", https("/")}, {"headers", Json::array()}, {"data", {1, 256}}},
       "invalid value: integer `256`, expected a byte from 0 to 255"},
      {{{"method", "GET"}, {"url", https("/")}, {"headers", Json::array()}, {"maxRedirections", -1}},
       "invalid value: integer `-1`, expected an unsigned number"},
  };
  for (const auto& b : bad) {
    auto reply = h.call("fetch", {{"clientConfig", b.config}});
    ASSERT_FALSE(reply) << b.config.dump();
    EXPECT_TRUE(
        reply.error().message.starts_with("invalid args `clientConfig` for command `fetch`: " + b.message))
        << reply.error().message;
  }

  // These configs have the right form and fail on their values, so their messages lack the
  // "invalid args" prefix. The danger entry is refused although both of its flags are false:
  // naming the settings is enough. The header value with a line break must fail, or it could put a
  // second header line into the request.
  const std::pair<Json, std::string> rejected[] = {
      {Json{{"method", "GE T"}}, "invalid HTTP method"},
      {Json{{"method", ""}}, "invalid HTTP method"},
      {Json{{"headers", pairs({{"Bad Name", "x"}})}}, "invalid HTTP header name"},
      {Json{{"headers", pairs({{"X-Ok", "line\r\nInjected: 1"}})}}, "failed to parse header value"},
      {Json{{"danger", {{"acceptInvalidCerts", false}, {"acceptInvalidHostnames", false}}}},
       "dangerous settings used but are not enabled"},
      {Json{{"proxy", {{"all", "not a url"}}}}, "builder error: invalid proxy URL: "},
      {Json{{"proxy", {{"https", {{"url", "ftp://proxy.test"}}}}}},
       "builder error: unsupported proxy scheme ftp"},
  };
  for (const auto& [change, message] : rejected) {
    Json config = {{"method", "GET"}, {"url", https("/echo")}, {"headers", Json::array()}};
    // update replaces whole top-level keys, so a change of method alone keeps the working url and
    // headers, and the refusal can only come from the changed key.
    config.update(change);
    auto reply = h.call("fetch", {{"clientConfig", config}});
    ASSERT_FALSE(reply) << change.dump();
    EXPECT_TRUE(reply.error().message.starts_with(message)) << reply.error().message;
  }
  // Commands on requests and commands on bodies answer an unknown id with the same text.
  EXPECT_EQ(h.call("fetch_send", {{"rid", 999}}).error().message, "The resource id 999 is invalid.");
  EXPECT_EQ(h.call("fetch_read_body", {{"rid", 999}}).error().message, "The resource id 999 is invalid.");
  EXPECT_EQ(h.call("fetch_cancel", {{"rid", 999}}).error().message, "The resource id 999 is invalid.");
  EXPECT_EQ(h.call("fetch_cancel_body", {{"rid", 999}}).error().message, "The resource id 999 is invalid.");
}

TEST_F(FetchCommandsTest, ForbiddenHeadersAreDroppedAndTheServiceAddsItsOwn) {
  auto h = harness();
  // The names are in mixed case on purpose: HOST and proxy-authorization must be caught whatever
  // their spelling. X-Custom is there to show that ordinary headers pass.
  Json headers = pairs({{"Cookie", "stolen=1"},
                        {"HOST", "evil.test"},
                        {"Sec-Fetch-Mode", "cors"},
                        {"proxy-authorization", "x"},
                        {"Origin", "https://evil.test"},
                        {"accept-encoding", "br"},
                        {"X-Custom", "Value 1"},
                        {"x-custom", "two"}});
  auto done = h.get(https("/echo"), headers);
  ASSERT_TRUE(done) << done.error().message;
  auto seen = seen_headers(done->body);
  EXPECT_EQ(seen.count("cookie"), 0u);
  EXPECT_EQ(seen.count("sec-fetch-mode"), 0u);
  EXPECT_EQ(seen.count("proxy-authorization"), 0u);
  // Host and Origin do reach the server, but with the service's values in place of the page's.
  EXPECT_EQ(seen["host"], "localhost:" + std::to_string(https_->port()));
  EXPECT_EQ(seen["origin"], "corvane://localhost");
  EXPECT_EQ(seen["user-agent"], kDefaultUserAgent);
  EXPECT_EQ(seen["accept"], "*/*");
  // Indexing the map gives an empty string for an absent header, so this holds with another
  // encoding or with none; it only rules out the page's value.
  EXPECT_NE(seen["accept-encoding"], "br");
  EXPECT_EQ(seen.count("content-length"), 0u) << "a GET without data carries no length";

  // X-Custom arrives as the page wrote it, both values.
  std::vector<std::pair<std::string, std::string>> custom;
  const Json echoed = Json::parse(done->body);
  for (const auto& pair : echoed["headers"])
    if (pair[0] == "X-Custom" || pair[0] == "x-custom") custom.emplace_back(pair[0], pair[1]);
  EXPECT_EQ(custom,
            (std::vector<std::pair<std::string, std::string>>{{"X-Custom", "Value 1"}, {"x-custom", "two"}}));

  // User-Agent and Accept are mere defaults, unlike Origin: the value given by the page wins.
  auto agent = h.get(https("/echo"), pairs({{"User-Agent", "page-agent"}, {"Accept", "text/html"}}));
  ASSERT_TRUE(agent);
  EXPECT_EQ(seen_headers(agent->body)["user-agent"], "page-agent");
  EXPECT_EQ(seen_headers(agent->body)["accept"], "text/html");
}

TEST_F(FetchCommandsTest, BodiesLengthsAndRanges) {
  auto h = harness();
  // POST and PUT without data announce an empty body with a length of 0, whereas the DELETE below,
  // like a GET, sends no length at all.
  for (const char* method : {"POST", "PUT"}) {
    auto empty = h.get(https("/echo"), Json::array(), Json::object(), method);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(seen_headers(empty->body)["content-length"], "0") << method;
  }
  // The bytes are "hi", a zero and 255: the zero would end a C string and 255 never occurs in
  // UTF-8, so handling the data as text would change the length of 4 or the echoed bytes.
  auto with_data = h.get(https("/echo"), pairs({{"Content-Type", "application/octet-stream"}}),
                         {{"data", {104, 105, 0, 255}}}, "POST");
  ASSERT_TRUE(with_data);
  EXPECT_EQ(seen_headers(with_data->body)["content-length"], "4");
  EXPECT_EQ(Json::parse(with_data->body)["body"], Json({104, 105, 0, 255}));

  auto deleted = h.get(https("/echo"), Json::array(), Json::object(), "DELETE");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(seen_headers(deleted->body).count("content-length"), 0u);

  // bytes=0-10 asks for 11 bytes, which cuts the echoed JSON short, so the encoding is read from a
  // response header instead of the body. It must be identity because a slice of a compressed body
  // cannot in general be decoded alone.
  auto ranged = h.get(https("/echo"), pairs({{"Range", "bytes=0-10"}}));
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->response["status"], 206);
  EXPECT_EQ(header(ranged->response, "x-seen-accept-encoding"), "identity");
}

TEST_F(FetchCommandsTest, RedirectsFollowUpToTheLimitAndZeroReturnsThe3xx) {
  auto h = harness();
  auto followed = h.get(https("/redirect"));
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->response["status"], 200);
  // The url is that of the last hop, with the relative Location resolved against the server's
  // address.
  EXPECT_EQ(followed->response["url"], https("/echo"));

  // A limit of 0 does not make the redirect an error: the 302 is handed back with its Location as
  // sent, and url stays the requested one.
  auto kept = h.get(https("/redirect"), Json::array(), {{"maxRedirections", 0}});
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->response["status"], 302);
  EXPECT_EQ(kept->response["statusText"], "Found");
  EXPECT_EQ(header(kept->response, "location"), "/echo");
  EXPECT_EQ(kept->response["url"], https("/redirect"));
}

TEST_F(FetchCommandsTest, ResponseHeadsAreLowerCaseAndValidUtf8) {
  auto h = harness();
  auto done = h.get(https("/grouped"));
  ASSERT_TRUE(done);
  std::vector<std::pair<std::string, std::string>> xs;
  for (const auto& pair : done->response["headers"])
    if (std::string(pair[0]).starts_with("x-")) xs.emplace_back(pair[0], pair[1]);
  // x-a is expected before x-b although the route sets X-B first, and the two x-b values stay
  // separate pairs, 1 before 3.
  EXPECT_EQ(xs, (std::vector<std::pair<std::string, std::string>>{{"x-a", "2"}, {"x-b", "1"}, {"x-b", "3"}}));
  Json keys = Json::array();
  for (const auto& [key, value] : done->response.items()) keys.push_back(key);
  // This order is not alphabetical, so the comparison also requires that the reply keeps its keys
  // in the order they were inserted.
  EXPECT_EQ(keys, Json({"status", "statusText", "headers", "url", "rid"}));

  auto rid = h.fetch("GET", https("/latin1"));
  ASSERT_TRUE(rid);
  // fetch succeeds because it yields only the request id; the bad header is met in send, which
  // delivers the response head.
  auto refused = h.send(*rid);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("invalid utf-8")) << refused.error().message;
}

TEST_F(FetchCommandsTest, CancelBeforeAndDuringTheSend) {
  auto h = harness();
  auto rid = h.fetch("GET", https("/echo"));
  ASSERT_TRUE(rid);
  // Cancelling first does not discard the id: the send after it reports the cancellation, not an
  // invalid resource id.
  EXPECT_TRUE(h.call("fetch_cancel", {{"rid", *rid}}));
  EXPECT_EQ(h.send(*rid).error().message, "Request canceled");

  auto slow = h.fetch("GET", https("/slow"));
  ASSERT_TRUE(slow);
  auto started = std::chrono::steady_clock::now();
  // send blocks this thread until its answer, so the cancel has to come from another one. The 300
  // ms let the send get under way first.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(h.call("fetch_cancel", {{"rid", *slow}}));
  });
  auto sent = h.send(*slow);
  // Joined before the assertions, because a failed ASSERT returns at once and destroying a
  // joinable thread ends the process. The thread also uses h and slow by reference.
  canceller.join();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, "Request canceled");
  // Two seconds lie between the cancel at 0.3 s and the route's answer at 3 s, so only a send that
  // was really interrupted passes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(h.resources->size(), 0u);
}

TEST_F(FetchCommandsTest, BodyChunksEndMarkerAndCancel) {
  auto h = harness();
  auto empty = h.fetch("GET", https("/empty"));
  ASSERT_TRUE(empty);
  auto head = h.send(*empty);
  ASSERT_TRUE(head);
  uint32_t body_rid = (*head)["rid"];
  // A 204 has no body, so the first read already gives the lone end marker. Giving it out retires
  // the body id, as the next read shows.
  EXPECT_EQ(h.read(body_rid).value(), "\x01");
  EXPECT_EQ(h.read(body_rid).error().message, "The resource id " + std::to_string(body_rid) + " is invalid.");

  std::string expected(6 << 20, '\0');
  // Must stay the same formula and size as in the /big route.
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>(i * 7 % 251);
  auto big = h.get(https("/big"));
  ASSERT_TRUE(big) << big.error().message;
  // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of binary
  // data.
  EXPECT_TRUE(big->body == expected) << "body of " << big->body.size() << " bytes differs";
  EXPECT_EQ(h.resources->size(), 0u);

  // A body already received crosses in large answers, not one per network read.
  auto buffered = h.fetch("GET", https("/big"));
  auto buffered_head = h.send(*buffered);
  ASSERT_TRUE(buffered_head);
  // Lets part of the body arrive before the first read, so that this read finds a backlog to hand
  // over.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto first = h.read((*buffered_head)["rid"]);
  ASSERT_TRUE(first);
  EXPECT_GT(first->size(), 256u << 10);
  // The upper bound is 1 MiB of data plus the marker byte at the end of a chunk: 1048576 + 1 =
  // 1048577.
  EXPECT_LE(first->size(), (1u << 20) + 1);

  auto cancelled = h.fetch("GET", https("/big"));
  auto cancelled_head = h.send(*cancelled);
  ASSERT_TRUE(cancelled_head);
  uint32_t rid = (*cancelled_head)["rid"];
  // One read returns at most about 1 MiB of the 6, so the cancel below meets a body that is only
  // partly delivered.
  ASSERT_TRUE(h.read(rid));
  EXPECT_TRUE(h.call("fetch_cancel_body", {{"rid", rid}}));
  EXPECT_EQ(h.read(rid).error().message, "The resource id " + std::to_string(rid) + " is invalid.");
}

TEST_F(FetchCommandsTest, DataUrlsAnswerLocallyWithoutScope) {
  // The empty scope refuses ordinary URLs, so these answers show that data URLs are not checked
  // against it.
  auto h = harness({bridge::UrlScope{}});
  auto text = h.get("data:text/plain,hello%20world");
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(text->response["status"], 200);
  EXPECT_EQ(text->response["headers"], Json::parse(R"([["content-type","text/plain"]])"));
  EXPECT_EQ(text->response["url"], "data:text/plain,hello%20world");
  EXPECT_EQ(text->body, "hello world");

  struct Case {
    const char* url;
    const char* type;
    const char* body;
  };
  // A missing type becomes text/plain with US-ASCII, while a lone charset gets text/plain put in
  // front. Type and parameter names are lower-cased and unneeded quotes dropped. The base64 word
  // may have any case and spaces around it, and its data may contain spaces and lack padding: "aG
  // k" still gives "hi".
  const Case cases[] = {
      {"data:,x", "text/plain;charset=US-ASCII", "x"},
      {"data:;base64,aGk=", "text/plain;charset=US-ASCII", "hi"},
      {"data:;charset=utf-8,hi", "text/plain;charset=utf-8", "hi"},
      {"data:image/png;BASE64 , aG k", "image/png", "hi"},
      {"data:Text/HTML;Charset=\"utf-8\",<b>", "text/html;charset=utf-8", "<b>"},
      {"data:text/plain,", "text/plain", ""},
  };
  for (const auto& c : cases) {
    auto done = h.get(c.url);
    ASSERT_TRUE(done) << c.url << ": " << done.error().message;
    EXPECT_EQ(header(done->response, "content-type"), c.type) << c.url;
    EXPECT_EQ(done->body, c.body) << c.url;
  }
  // Without a comma there is no data part. In the next line a single base64 character holds 6
  // bits, less than one byte. Both are refused by fetch, before any send.
  EXPECT_EQ(h.fetch("GET", "data:text/plain").error().message, "failed to process data url");
  EXPECT_EQ(h.fetch("GET", "data:;base64,a").error().message, "failed to decode data url into bytes");
}

}  // namespace
}  // namespace corvane::http_fetch::testing
