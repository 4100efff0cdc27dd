#pragma once
// The fixture web server of the e2e tests: HTTPS (and plain HTTP) on loopback, answering
// for every host name the forwarding proxy sends its way. It routes by the Host header:
// first to handlers a test registers, then to the files under <fixtures>/<host>/. It
// records every request, and takes results that pages POST as JSON to "/__report".

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/certificates.h"

namespace corvane::e2e {

struct RecordedRequest {
  std::string scheme;  // "https" or "http"
  std::string method;
  std::string host;   // from the Host header, without a port
  std::string path;   // decoded, without the query
  std::string query;  // raw, without "?"
  httplib::Headers headers;
  std::string body;

  // The first value of a header ("" when absent); names are case-insensitive.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string url() const;  // scheme://host/path?query
};

struct Report {
  std::string host;     // the host the page posted to (its own)
  std::string referer;  // the page that posted, when the engine sent it
  nlohmann::json body;  // the posted JSON (a string when it was not JSON)
  std::chrono::steady_clock::time_point received;
};

class FixtureServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Serves files from `fixtures_root` (one folder per host, plus "_shared", served on every
  // host under "/__e2e/"). Throws std::runtime_error when it cannot listen.
  FixtureServer(const TestCertificates& certificates, std::filesystem::path fixtures_root);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }

  // Answers `path` (exact, without query) on `host` ("*" for every host) with `handler`;
  // it wins over files and over handlers registered before it.
  void on(std::string host, std::string path, Handler handler);
  void clear_handlers();
  // Answers with the fixture file that `path` names on `host` (for handlers that wrap a
  // fixture page, e.g. to add a header); false when there is none.
  bool serve_fixture(const std::string& host, const std::string& path, httplib::Response& res) const;
  // Forgets recorded requests and reports.
  void clear_records();

  std::vector<RecordedRequest> requests() const;
  std::vector<Report> reports() const;
  size_t request_count() const;
  size_t report_count() const;

  // The first request (report) from index `since` on that satisfies `match`, waiting up to
  // `timeout` for it to arrive.
  std::optional<RecordedRequest> wait_for_request(const std::function<bool(const RecordedRequest&)>& match,
                                                  std::chrono::milliseconds timeout, size_t since = 0);
  std::optional<Report> wait_for_report(const std::function<bool(const Report&)>& match,
                                        std::chrono::milliseconds timeout, size_t since = 0);

 private:
  struct Route {
    std::string host;
    std::string path;
    Handler handler;
  };
  void install(httplib::Server& server, const std::string& scheme);
  void handle(const std::string& scheme, const httplib::Request& req, httplib::Response& res);

  std::filesystem::path root_;
  std::unique_ptr<httplib::SSLServer> https_;
  std::unique_ptr<httplib::Server> http_;
  int https_port_ = -1;
  int http_port_ = -1;
  std::thread https_thread_;
  std::thread http_thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<Report> reports_;
};

}  // namespace corvane::e2e
